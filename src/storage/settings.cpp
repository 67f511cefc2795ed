/*
 * Turns the user's choices into the JSON settings document and back, and moves a file it cannot
 * read aside instead of overwriting it. Loading goes in three steps: read the file, migrate the
 * document in memory, then convert it to a UserSettings with a fallback for each value. Saving
 * builds a fresh document and, while holding a lock file, merges in the keys it does not know from
 * the existing file before replacing it. Lists pass through the same normalising functions in both
 * directions. The message about the last load is the one piece of shared state; it waits behind a
 * mutex until it is fetched once.
 */
#include "storage/settings.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "platform/file_lock.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "scanner/exclusions.hpp"
#include "storage/activity_log.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

namespace clearvane {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Far longer than any save takes; a window that waits this long reports the save as failed.
constexpr std::chrono::milliseconds SETTINGS_LOCK_WAIT{10000};

// A function-local static is created on first use, and C++ makes that creation thread-safe, so the
// mutex is ready even for a very early caller.
std::mutex& notice_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or change the text only while holding notice_mutex().
std::string& notice_slot() {
    static std::string notice;
    return notice;
}

// Written as true in this order, between min_size_mb and the lists. A flag left out here would let
// its migration run on the next load of a newly written file; without
// v071_scan_settings_simplified, for instance, the saved scan mode would be reset.
const char* const MIGRATION_FLAGS_BEFORE_LISTS[] = {
    "v067_caution_default_applied",       "v068_scan_mode_default_applied",
    "v071_scan_settings_simplified",      "v071_scan_settings_polish_applied",
    "v071_scan_settings_clarity_applied", "v071_scan_settings_streamlined",
    "v076_quality_competitive_features",
};

// A flag that is present but not truthy counts as unset, so its migration runs again.
bool flag_set(const ordered_json& document, const char* key) {
    auto it = document.find(key);
    return it != document.end() && json_truthy(*it);
}

// The result points into `document`, so it is good only until the document is changed. Null means
// that the key is missing or that the document is not an object.
const ordered_json* find_value(const ordered_json& document, const char* key) {
    if (!document.is_object()) return nullptr;
    auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

// The fallback covers a missing key only; a value that is present is judged by json_truthy,
// whatever its type.
bool truthy_or(const ordered_json& document, const char* key, bool fallback) {
    const ordered_json* value = find_value(document, key);
    return value == nullptr ? fallback : json_truthy(*value);
}

// Text of a scalar as a hand-edited file may hold it: numbers and booleans as written.
std::optional<std::string> scalar_text(const ordered_json& value) {
    // Strings are taken out with get, because dump would put quotes around them.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return std::nullopt;
}

// The texts of a user list: a list gives its scalar elements, a single scalar itself.
std::vector<std::string> list_texts(const ordered_json* value) {
    std::vector<std::string> texts;
    if (value == nullptr) return texts;
    if (value->is_array()) {
        for (const auto& element : *value) {
            // Nulls, objects and nested lists are dropped without an error and the rest is kept:
            // ["a", 7, null, {}] gives "a" and "7".
            if (auto text = scalar_text(element)) texts.push_back(std::move(*text));
        }
    } else if (auto text = scalar_text(*value)) {
        // One text where a list belongs is what a user typed: cut it at the list separators.
        texts = split_user_list_text(*text);
    }
    return texts;
}

// Missing, null, list and object values all give "0". A string passes through unchecked, so the
// result need not be a number.
std::string filter_text(const ordered_json& document, const char* key) {
    const ordered_json* value = find_value(document, key);
    if (value == nullptr) return "0";
    return scalar_text(*value).value_or("0");
}

ordered_json string_array(const std::vector<std::string>& values) {
    ordered_json array = ordered_json::array();
    for (const auto& value : values) array.push_back(value);
    return array;
}

// When the path work throws, the entry is kept as it was typed, so one odd path neither disappears
// nor spoils the whole list.
std::string workspace_text(const std::string& entry) {
    try {
        return path_to_text(normalize_root_path(expand_user(path_from_text(entry))));
    } catch (...) {
        return entry;
    }
}

}  // namespace

std::string workspace_key(const std::string& text) {
    // Trailing separators of both kinds are cut on every platform, so "C:\Work\" and "c:\work"
    // share one key. A root such as "/" ends as an empty key, which serves for comparing but not
    // as a path.
    std::string key = unicode_lower(trim_space(text));
    while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
    return key;
}

bool same_workspace(const std::string& a, const std::string& b) {
    return workspace_key(a) == workspace_key(b);
}

std::vector<std::string> normalize_saved_workspaces(const std::vector<std::string>& values) {
    // Each value is one folder: a path may hold "," or ";".
    std::vector<std::string> out;
    // Used only to spot repeats; `out` keeps the order in which the values came.
    std::unordered_set<std::string> seen;
    for (const auto& value : values) {
        if (trim_space(value).empty()) continue;
        std::string text = workspace_text(value);
        // The key is made from the normalised text, so two spellings that normalise alike count as
        // one folder and the first is kept.
        if (!seen.insert(workspace_key(text)).second) continue;
        out.push_back(std::move(text));
        // Tested after adding, so exactly MAX_SAVED_WORKSPACES entries can be kept. Blank and
        // repeated values have been skipped by then and use up no place.
        if (out.size() >= MAX_SAVED_WORKSPACES) break;
    }
    return out;
}

std::vector<std::string> normalize_saved_workspaces(const ordered_json& value) {
    return normalize_saved_workspaces(list_texts(&value));
}

// ordered_json keeps insertion order, so the order of these assignments is the order of keys in
// the file.
ordered_json build_settings_document(const UserSettings& settings) {
    ordered_json document = ordered_json::object();
    document["scan_root"] = settings.scan_root;
    document["include_low"] = settings.include_low;
    document["include_review"] = settings.include_review;
    document["include_caution"] = settings.include_caution;
    document["confirm_before_cleanup"] = settings.confirm_before_cleanup;
    // UserSettings has no such field; the key is written as false whatever the window holds.
    document["auto_select_low"] = false;
    document["scan_mode"] = scan_mode_text(settings.scan_mode);
    document["min_age_days"] = settings.min_age_days;
    document["min_size_mb"] = settings.min_size_mb;
    for (const char* flag : MIGRATION_FLAGS_BEFORE_LISTS) document[flag] = true;
    document["saved_workspaces"] =
        string_array(normalize_saved_workspaces(settings.saved_workspaces));
    document["custom_targets_enabled"] = settings.custom_targets_enabled;
    document["custom_target_names"] =
        string_array(normalize_custom_target_names(settings.custom_target_names));
    document["exclude_entries"] =
        string_array(normalize_exclusion_entries(settings.exclude_entries));
    // std::set orders by unsigned character code, which is the order the file promises.
    document["disabled_builtin_rule_keys"] = string_array(
        {settings.disabled_builtin_rule_keys.begin(), settings.disabled_builtin_rule_keys.end()});
    document["v076_artifact_coverage_features"] = true;
    document["v09107_node_modules_only_mode"] = true;
    document["v09109_scan_mode_risk_order_applied"] = true;
    return document;
}

// Each step tests its flag, makes its change and sets the flag. The changes live in memory until a
// save, which writes all the flags as true; until then every load repeats the same steps. A
// document that is not an object becomes an empty one, so all the steps apply and a first run gets
// its defaults here.
void migrate_settings_document(ordered_json& document) {
    if (!document.is_object()) document = ordered_json::object();

    // This reset already covers the two older steps, so it sets their flags too. The branch below
    // is for a document that has had this step but lacks the v067 flag.
    if (!flag_set(document, "v071_scan_settings_simplified")) {
        document["scan_mode"] = DEFAULT_SCAN_MODE;
        document["include_low"] = true;
        document["include_review"] = false;
        document["include_caution"] = false;
        document["auto_select_low"] = false;
        document["v067_caution_default_applied"] = true;
        document["v068_scan_mode_default_applied"] = true;
        document["v071_scan_settings_simplified"] = true;
    } else if (!flag_set(document, "v067_caution_default_applied")) {
        document["include_caution"] = false;
        document["v067_caution_default_applied"] = true;
    }
    if (!flag_set(document, "v071_scan_settings_polish_applied")) {
        document["auto_select_low"] = false;
        document["v071_scan_settings_polish_applied"] = true;
    }
    if (!flag_set(document, "v071_scan_settings_clarity_applied")) {
        document["auto_select_low"] = false;
        document["v071_scan_settings_clarity_applied"] = true;
    }
    if (!flag_set(document, "v071_scan_settings_streamlined")) {
        document["include_caution"] = false;
        document["v071_scan_settings_streamlined"] = true;
    }
    if (!flag_set(document, "v076_quality_competitive_features")) {
        // Only missing keys are filled in, so lists already in the file survive the migration.
        if (!document.contains("saved_workspaces"))
            document["saved_workspaces"] = ordered_json::array();
        if (!document.contains("custom_targets_enabled"))
            document["custom_targets_enabled"] = false;
        if (!document.contains("custom_target_names")) {
            document["custom_target_names"] = ordered_json::array();
        }
        if (!document.contains("exclude_entries"))
            document["exclude_entries"] = ordered_json::array();
        document["v076_quality_competitive_features"] = true;
    }
    if (!flag_set(document, "v076_artifact_coverage_features")) {
        if (!document.contains("disabled_builtin_rule_keys")) {
            document["disabled_builtin_rule_keys"] = ordered_json::array();
        }
        document["v076_artifact_coverage_features"] = true;
    }
    if (!flag_set(document, "v09109_scan_mode_risk_order_applied")) {
        std::string text;
        // The pointer is finished with before the assignments below. Adding a key to an
        // ordered_json can move its entries and leave such a pointer dangling.
        const ordered_json* mode = find_value(document, "scan_mode");
        if (mode != nullptr && json_truthy(*mode))
            text = trim_space(scalar_text(*mode).value_or(""));
        const ScanMode parsed = parse_scan_mode(text);
        // A missing, falsy or blank mode, or node_only, is replaced by the default together with
        // its risk choices; other modes are only rewritten in the spelling of scan_mode_text. A
        // node_only chosen later stays, because saving it also writes this flag as true.
        if (text.empty() || parsed == ScanMode::node_only) {
            document["scan_mode"] = DEFAULT_SCAN_MODE;
            document["include_low"] = true;
            document["include_review"] = false;
            document["include_caution"] = false;
        } else {
            document["scan_mode"] = scan_mode_text(parsed);
        }
        document["v09109_scan_mode_risk_order_applied"] = true;
    }
}

UserSettings user_settings_from_document(const ordered_json& document) {
    UserSettings settings;
    const ordered_json empty = ordered_json::object();
    const ordered_json& doc = document.is_object() ? document : empty;

    const ordered_json* root = find_value(doc, "scan_root");
    std::optional<std::string> root_text;
    if (root != nullptr && json_truthy(*root)) root_text = scalar_text(*root);
    // The home folder is used when the key is missing, falsy, a list or an object, or an empty
    // text.
    settings.scan_root = root_text && !root_text->empty() ? *root_text : path_to_text(home_dir());

    const ordered_json* mode = find_value(doc, "scan_mode");
    settings.scan_mode = parse_scan_mode(mode != nullptr && mode->is_string()
                                             ? std::optional<std::string>(mode->get<std::string>())
                                             : std::nullopt);
    const auto& presets = SCAN_MODE_PRESETS();
    // A mode that has a preset decides the three include flags by itself and the stored ones are
    // ignored. They are read only for a mode without a preset.
    if (auto preset = presets.find(settings.scan_mode); preset != presets.end()) {
        settings.include_low = preset->second.include_low;
        settings.include_review = preset->second.include_review;
        settings.include_caution = preset->second.include_caution;
    } else {
        settings.include_low = truthy_or(doc, "include_low", true);
        settings.include_review = truthy_or(doc, "include_review", true);
        settings.include_caution = truthy_or(doc, "include_caution", false);
    }

    settings.confirm_before_cleanup = truthy_or(doc, "confirm_before_cleanup", true);
    settings.min_age_days = filter_text(doc, "min_age_days");
    settings.min_size_mb = filter_text(doc, "min_size_mb");
    settings.saved_workspaces =
        normalize_saved_workspaces(list_texts(find_value(doc, "saved_workspaces")));
    settings.custom_targets_enabled = truthy_or(doc, "custom_targets_enabled", false);
    settings.custom_target_names =
        normalize_custom_target_names(list_texts(find_value(doc, "custom_target_names")));
    settings.exclude_entries =
        normalize_exclusion_entries(list_texts(find_value(doc, "exclude_entries")));
    for (const auto& key : list_texts(find_value(doc, "disabled_builtin_rule_keys"))) {
        // Keys that find_rule does not know are dropped. The next save writes the list without
        // them, so they leave the file as well.
        if (find_rule(key) != nullptr) settings.disabled_builtin_rule_keys.insert(key);
    }
    return settings;
}

JsonFileRead read_settings_file() {
    return read_json_document(settings_file_path());
}

ordered_json load_settings_document() {
    return read_json_file(settings_file_path());
}

fs::path keep_unreadable_settings_file(const fs::path& path, const std::string& reason) {
    const std::string stamp = utc_file_stamp(wall_clock_now());
    fs::path kept = path;
    kept += ".unreadable-" + stamp;
    // symlink_status does not follow links, so even a link to nowhere counts as a taken name. The
    // check is needed because a rename can silently replace an existing file. Within the same
    // stamp the names run S, S-2, S-3 and so on.
    for (int n = 2; fs::exists(fs::symlink_status(kept)); ++n) {
        kept = path;
        kept += ".unreadable-" + stamp + "-" + std::to_string(n);
    }
    // The rename comes before the event, so a failed rename throws and nothing is logged about a
    // move that did not happen.
    fs::rename(path, kept);
    ordered_json payload = ordered_json::object();
    payload["path"] = path_to_text(path);
    payload["kept_as"] = path_to_text(kept);
    payload["reason"] = reason;
    log_event(EventKind::settings_unreadable, payload);
    return kept;
}

UserSettings load_user_settings() {
    ordered_json document = ordered_json::object();
    std::string notice;
    try {
        JsonFileRead read = read_settings_file();
        if (read.state == JsonFileState::unreadable) {
            const fs::path path = settings_file_path();
            // Failing to move the file aside must not fail the load. The file then stays in place,
            // and save_user_settings tries the same move again and throws before writing if it
            // still fails, which is what the second notice tells the user.
            try {
                const fs::path kept = keep_unreadable_settings_file(path, read.reason);
                notice = "Settings could not be read (" + read.reason +
                         "); defaults are in use. The old file was kept as " +
                         path_name_text(kept) + ".";
            } catch (const std::exception& error) {
                notice = "Settings could not be read (" + read.reason +
                         "); defaults are in use, and the file will not be overwritten (" +
                         error.what() + ").";
            }
        } else {
            document = std::move(read.document);
        }
    } catch (...) {
        // An unusable data folder must not stop start-up; the defaults apply.
        document = ordered_json::object();
    }
    {
        // The lock is taken only for the assignment, not during the file work above. An empty
        // notice is stored too, which clears what an earlier load left.
        std::lock_guard<std::mutex> lock(notice_mutex());
        notice_slot() = notice;
    }
    // Migration must come first, because the conversion does not look at the flags and would take
    // old values as they stand.
    migrate_settings_document(document);
    return user_settings_from_document(document);
}

std::string take_settings_load_notice() {
    std::lock_guard<std::mutex> lock(notice_mutex());
    // Taking the text and emptying the slot happen under one lock, so two callers cannot both get
    // the same notice.
    return std::exchange(notice_slot(), std::string());
}

void save_user_settings(const UserSettings& settings) {
    const fs::path path = settings_file_path();
    ordered_json document = build_settings_document(settings);
    // Another window saving at the same moment reads, merges and replaces the file in turn.
    fs::path lock_path = path;
    // The lock needs a file of its own: the settings file is replaced by each save, and a lock on
    // it would stay with the replaced file.
    lock_path += ".lock";
    // Held until the function returns, so it covers reading, merging and writing. Reading before
    // the lock could lose keys that another process wrote in between.
    const FileLock lock(lock_path, SETTINGS_LOCK_WAIT);
    JsonFileRead existing = read_json_document(path);
    if (existing.state == JsonFileState::unreadable) {
        // If this throws, the save ends here with the old file untouched. If it succeeds, the new
        // file starts with the program's own keys alone.
        keep_unreadable_settings_file(path, existing.reason);
    } else {
        // Keys written by a newer version or by hand ride along unchanged.
        for (auto it = existing.document.begin(); it != existing.document.end(); ++it) {
            // For a key in both documents the value from `settings` wins. With
            // {"scan_root":"/a","theme":1} on disk, scan_root is replaced and theme is added after
            // the program's keys.
            if (!document.contains(it.key())) document[it.key()] = std::move(it.value());
        }
    }
    write_json_atomic(path, document);
}

}  // namespace clearvane
