#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scan_modes.hpp"
#include "storage/json_files.hpp"

namespace clearvane {

inline constexpr std::size_t MAX_SAVED_WORKSPACES = 12;

// The user's persistent choices, as the main window holds them. Defaults are those of a
// first run.
struct UserSettings {
    std::string scan_root;  // as typed; a first run gets the home folder
    bool include_low = true;
    bool include_review = false;
    bool include_caution = false;
    bool confirm_before_cleanup = true;
    ScanMode scan_mode = DEFAULT_SCAN_MODE_VALUE;
    std::string min_age_days = "0";
    std::string min_size_mb = "0";
    std::vector<std::string> saved_workspaces;
    bool custom_targets_enabled = false;
    std::vector<std::string> custom_target_names;
    std::vector<std::string> exclude_entries;
    std::set<std::string> disabled_builtin_rule_keys;
};

// The 24-key settings document in its fixed order; lists are normalised once more and every
// migration flag is written true.
nlohmann::ordered_json build_settings_document(const UserSettings& settings);

// The one-time migrations, applied in order to a freshly loaded document.
void migrate_settings_document(nlohmann::ordered_json& document);

// Reads the window's state from a (migrated) document. Values of unexpected types fall back
// to their defaults; nothing here throws.
UserSettings user_settings_from_document(const nlohmann::ordered_json& document);

// The comparison key of a saved workspace: trimmed, lower case (Unicode), without trailing
// separators. Saving and removing a workspace both compare with it.
std::string workspace_key(const std::string& text);
bool same_workspace(const std::string& a, const std::string& b);

// At most MAX_SAVED_WORKSPACES paths, first occurrence wins, compared by workspace_key.
// Accepts a list of texts (each one path, kept whole) or one text (cut at the list
// separators, as typed).
std::vector<std::string> normalize_saved_workspaces(const nlohmann::ordered_json& value);
std::vector<std::string> normalize_saved_workspaces(const std::vector<std::string>& values);

// The settings file as read_json_document finds it.
JsonFileRead read_settings_file();

// read_json_file of the settings file (an empty object when missing or damaged).
nlohmann::ordered_json load_settings_document();

// Load, migrate and read in one step, as the main window does at construction. A settings
// file that exists but cannot be read is first kept beside itself as
// "settings.json.unreadable-<UTC stamp>" (a "settings_unreadable" event is logged), so the
// next save can never destroy it; take_settings_load_notice() then says so once.
UserSettings load_user_settings();

// The status-line text about the last load ("" when there is nothing to tell); cleared by
// the call, so the window shows it once.
std::string take_settings_load_notice();

// Builds the document and writes it atomically; failures are thrown. Keys of the existing
// file that this program does not write are kept, after the program's own. An existing file
// that cannot be read is kept aside first; when that fails the save is refused (thrown).
// Saves of several processes take turns through an advisory lock on "settings.json.lock".
void save_user_settings(const UserSettings& settings);

// Renames an unreadable settings file to "<name>.unreadable-<UTC stamp>" beside it and logs
// a "settings_unreadable" event. Returns the new path; throws when the rename fails.
std::filesystem::path keep_unreadable_settings_file(const std::filesystem::path& path,
                                                    const std::string& reason);

}  // namespace clearvane
