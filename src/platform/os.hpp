#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clearvane {

// True when the operating system reports itself as Windows. Every Windows-only
// branch of the program asks this one test.
bool is_windows();

// What the system calls the place that deleted files go to and come back from: "Recycle Bin"
// on Windows, "Trash" elsewhere. Every text that names it takes the word from here.
const std::string& recycle_bin_name();

// Value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder: $HOME (%USERPROFILE% on Windows) when it is an absolute path,
// otherwise the one the user database names; empty when none is known.
std::filesystem::path home_dir();

// The running program's own file (GetModuleFileNameW on Windows, /proc/self/exe on
// Linux); empty when the system cannot tell.
std::filesystem::path executable_path();

// The folder that holds the desktop Trash's items for this user: ~/.Trash on macOS,
// $XDG_DATA_HOME/Trash/files (default ~/.local/share/Trash/files) on other POSIX systems.
// Empty on Windows, whose Recycle Bin is a shell location, and when no home is known.
std::filesystem::path desktop_trash_files_dir();
// desktop_trash_files_dir, made the way a file manager makes it on first use (the Trash
// folders private to the user) when the user never deleted anything. Throws
// std::runtime_error when no home is known or the folder cannot be made.
std::filesystem::path ensure_desktop_trash_files_dir();

// A leading "~" (alone or followed by a separator) becomes the home folder.
std::filesystem::path expand_user(const std::filesystem::path& path);

}  // namespace clearvane
