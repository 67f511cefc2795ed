#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace clearvane {

const std::vector<std::string>& WINDOWS_SYSTEM_PREFIXES();
const std::vector<std::string>& DANGEROUS_ROOT_NAMES();
const std::vector<std::string>& PROTECTED_TARGET_NAMES();
const std::vector<std::string>& INSTALLED_APP_LIBRARY_SEGMENTS();
const std::vector<std::string>& INSTALLED_APP_PATH_PATTERNS();
const std::vector<std::string>& DEVELOPMENT_TOP_LEVEL_FOLDER_NAMES();
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_CHILD_DIR_HINTS();
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_FILE_NAMES();
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_FILE_SUFFIXES();

// System places outside Windows, as components below "/" (a component ending in "*"
// matches every name it begins), and the places below them that stay open.
const std::vector<std::string>& POSIX_SYSTEM_PREFIXES();
const std::vector<std::string>& POSIX_SYSTEM_EXCEPTIONS();
// Places below the user's home folder where editors and language tools install
// what they run: nothing inside them is ever offered. The second list applies
// outside Windows only.
const std::vector<std::string>& USER_TOOL_PLACES();
const std::vector<std::string>& POSIX_USER_TOOL_PLACES();

std::string normalized_lower_path(const std::filesystem::path& path);
std::string normalized_scan_text(const std::filesystem::path& path);
bool path_is_probably_system(const std::filesystem::path& path);
bool is_drive_root(const std::filesystem::path& path);
bool is_windows_drive_root(const std::filesystem::path& path);
bool path_is_likely_appdata_or_installed_app(const std::filesystem::path& path);
bool path_is_direct_child_of_scan_root(const std::filesystem::path& path,
                                       const std::filesystem::path& root);
bool path_is_likely_top_level_installed_app_folder(const std::filesystem::path& path,
                                                   const std::filesystem::path& root);
bool path_is_likely_installed_app_or_game_library(const std::filesystem::path& path);
bool path_target_name_is_protected(const std::filesystem::path& path);
bool target_name_is_protected(const std::string& name);
bool has_protected_direct_child(const std::filesystem::path& path);

// Throws ScanRootError for the first of the seven refusals that applies.
void validate_scan_root(const std::filesystem::path& root);

// Lower-cased AppData prefixes for the current APPDATA/LOCALAPPDATA pair, with the
// AppData folder above them (Windows only; empty elsewhere). Recomputed when the
// environment changes; safe from any thread.
std::vector<std::string> appdata_prefixes();

// Pieces the walk uses with texts it has already derived (no file-system access).
bool lower_text_is_system(const std::string& lower_resolved, const std::string& lower_name);
// AppData (Windows) or a user-level tool place below the home folder (every system).
bool lower_text_is_appdata(const std::string& lower_resolved);
// padded: "\" + normalised scan text + "\"; search_from: occurrences that end
// before this offset are known not to exist (the parent was already checked).
bool padded_scan_text_matches_installed_pattern(const std::string& padded,
                                                std::size_t search_from = 0);
bool lower_name_is_library_segment(const std::string& lower_name);

}  // namespace clearvane
