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
// Places below the user's home folder where IDEs, editors, SDKs and language tools install
// what they run, grouped by rule: nothing inside them is ever offered, and a refusal names
// the rule. Places are "/"-separated components below the home folder, compared in lower
// case; a component ending in "*" matches every name it begins. Specific rules come first,
// so a place that two rules cover is named by the more telling one.
enum class PlaceSystems { every, posix, windows };
struct ToolPlaceRule {
    std::string name;  // what the places hold, as a refusal shows it
    std::vector<std::string> places;
    PlaceSystems systems = PlaceSystems::every;
};
const std::vector<ToolPlaceRule>& TOOL_PLACE_RULES();

// The rule whose place holds the path (resolved, below the current home folder), or none.
const ToolPlaceRule* tool_place_rule_for(const std::filesystem::path& path);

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
const ToolPlaceRule* tool_place_rule_for_text(const std::string& lower_resolved);
// padded: "\" + normalised scan text + "\"; search_from: occurrences that end
// before this offset are known not to exist (the parent was already checked).
bool padded_scan_text_matches_installed_pattern(const std::string& padded,
                                                std::size_t search_from = 0);
bool lower_name_is_library_segment(const std::string& lower_name);

}  // namespace clearvane
