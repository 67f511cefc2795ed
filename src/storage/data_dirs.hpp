#pragma once

#include <filesystem>
#include <string>

namespace clearvane {

inline const std::string SETTINGS_FILENAME = "settings.json";

// The per-user data folder: %LOCALAPPDATA%\Clearvane on Windows (home folder when the
// variable is unset or empty), ~/.clearvane elsewhere. Created on every call; a failure
// to create it is thrown as std::filesystem::filesystem_error.
std::filesystem::path app_data_dir();

// Where the data folder is, without creating it.
std::filesystem::path app_data_dir_location();

// Sub-folders of the data folder, created (with parents) on every call.
std::filesystem::path logs_dir();
std::filesystem::path manifests_dir();
std::filesystem::path support_bundles_dir();

// The data folder followed by "settings.json" (the folder is created, the file is not).
std::filesystem::path settings_file_path();

// Full path of a shipped asset such as "assets/clearvane_icon.ico"; not checked for
// existence. Resolved against the resource base folder.
std::filesystem::path resource_path(const std::string& relative);

// The resource base folder: the one set by set_resource_base_dir, otherwise
// resource_base_for_program of the running program file with links resolved, otherwise
// the current folder.
std::filesystem::path resource_base_dir();

// Where a program file finds its assets: its own folder when "assets" stands beside it
// (a build tree, a Windows install), else "<prefix>/share/clearvane" when the program is
// "<prefix>/bin/clearvane" of an installed layout with its assets in place, else its
// own folder.
std::filesystem::path resource_base_for_program(const std::filesystem::path& program);

// Lets the entry point (or a test) choose the resource base folder; an empty path
// restores the default.
void set_resource_base_dir(const std::filesystem::path& folder);

}  // namespace clearvane
