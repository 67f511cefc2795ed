#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clearvane {

// True when the operating system reports itself as Windows. Every Windows-only
// branch of the program asks this one test.
bool is_windows();

// Value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder ($HOME, or %USERPROFILE% on Windows); empty when unknown.
std::filesystem::path home_dir();

// The running program's own file (GetModuleFileNameW on Windows, /proc/self/exe on
// Linux); empty when the system cannot tell.
std::filesystem::path executable_path();

// A leading "~" (alone or followed by a separator) becomes the home folder.
std::filesystem::path expand_user(const std::filesystem::path& path);

}  // namespace clearvane
