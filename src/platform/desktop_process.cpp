/*
 * Sets process-wide and per-window desktop properties on Windows, with empty versions elsewhere so
 * callers need no platform checks. The process-wide calls are looked up by name at run time, and a
 * missing one is skipped or replaced by an older one.
 */
#include "platform/desktop_process.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {

#ifdef _WIN32

namespace {

// Null when the module or the name is missing, so callers must test the result. The module is not
// released, which keeps the returned pointer valid.
template <typename Function>
Function load_function(const wchar_t* module_name, const char* name) {
    HMODULE module = LoadLibraryW(module_name);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void set_windows_app_user_model_id() {
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    // Looked up at run time so older systems without the call still start.
    auto set_app_id =
        load_function<SetAppId>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    // Same text as WINDOWS_APP_ID in the header; the two have to change together.
    if (set_app_id != nullptr) set_app_id(L"Orvell.Clearvane.Desktop");
}

void enable_windows_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAwareness = HRESULT(WINAPI*)(int);
    using SetAware = BOOL(WINAPI*)();
    auto set_context = load_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
    // -4: per-monitor aware, version 2.
    if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) {
        return;
    }
    auto set_awareness = load_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
    // This call returns an HRESULT, where 0 means success, unlike the BOOL above, where 0 means
    // failure.
    if (set_awareness != nullptr && set_awareness(2) == 0) return;
    auto set_aware = load_function<SetAware>(L"user32.dll", "SetProcessDPIAware");
    if (set_aware != nullptr) set_aware();
}

void set_native_window_icons(void* native_window, const std::filesystem::path& icon_file) {
    if (native_window == nullptr) return;
    HWND window = static_cast<HWND>(native_window);
    // The handles live as long as the window; the system frees them at process exit.
    HANDLE big_icon =
        LoadImageW(nullptr, icon_file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
    // Loaded separately at 16 by 16, while the big icon takes the system's default size; either
    // one is still sent when the other fails to load.
    HANDLE small_icon = LoadImageW(nullptr, icon_file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    if (big_icon != nullptr)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    if (small_icon != nullptr) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    }
}

#else

void set_windows_app_user_model_id() {}

void enable_windows_dpi_awareness() {}

void set_native_window_icons(void*, const std::filesystem::path&) {}

#endif

}  // namespace clearvane
