#pragma once

#include <filesystem>

namespace clearvane {

inline constexpr const char* WINDOWS_APP_ID = "Orvell.Clearvane.Desktop";

// Groups the program's windows under one taskbar identity. Does nothing outside
// Windows; failures are ignored.
void set_windows_app_user_model_id();

// Per-monitor DPI awareness, newest interface first. Does nothing outside Windows;
// failures are ignored. Call before any window exists.
void enable_windows_dpi_awareness();

// Sends the big and small icons of an .ico file to a native window handle. Does
// nothing outside Windows or when the file cannot be loaded.
void set_native_window_icons(void* native_window, const std::filesystem::path& icon_file);

}  // namespace clearvane
