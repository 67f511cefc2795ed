/*
 * Holds one UserSettings in memory and derives from it what a scan needs: the mode, its
 * description, the enabled rule keys and the options. The mutators here change only that copy, and
 * nothing reaches the saver until save() passes it the whole struct. The three category flags and
 * the scan mode are kept in step: picking a preset mode overwrites the flags, and setting the
 * flags by hand switches the mode to Custom.
 */
#include "ui_core/settings_store.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "scanner/exclusions.hpp"

namespace clearvane::ui {

SettingsStore::SettingsStore(UserSettings settings, Saver saver)
    : settings_(std::move(settings)), saver_(std::move(saver)) {}

SettingsStore SettingsStore::load() {
    // Leaves the saver at the constructor's default, so a loaded store writes back through
    // save_user_settings.
    return SettingsStore(load_user_settings());
}

void SettingsStore::save() {
    // Counted before the saver runs, so an attempt that throws is included; with an empty saver
    // only the count changes.
    ++save_count_;
    if (saver_) saver_(settings_);
}

void SettingsStore::choose_scan_mode(ScanMode mode) {
    settings_.scan_mode = mode;
    // Without a preset the flags stay as they are, so switching to Custom starts from the
    // categories of the mode before it.
    if (const ScanModePreset* preset = scan_mode_preset(mode)) {
        settings_.include_low = preset->include_low;
        settings_.include_review = preset->include_review;
        settings_.include_caution = preset->include_caution;
    }
}

void SettingsStore::set_custom_scan_options(bool include_low, bool include_review,
                                            bool include_caution) {
    settings_.include_low = include_low;
    settings_.include_review = include_review;
    settings_.include_caution = include_caution;
    settings_.scan_mode = ScanMode::custom;
}

std::string SettingsStore::scan_mode_description() const {
    const ScanMode mode = scan_mode();
    if (mode != ScanMode::custom) return clearvane::scan_mode_description(mode);
    std::vector<std::string> phrases;
    if (settings_.include_low) phrases.emplace_back("generated caches, reports, and metadata");
    if (settings_.include_review) phrases.emplace_back("rebuildable dependencies/build output");
    if (settings_.include_caution) phrases.emplace_back("advanced/caution categories");
    if (phrases.empty()) {
        return "Custom: no active categories selected yet. Open Customize scan to choose what "
               "Clearvane should look for.";
    }
    // With low and caution on, the result is "Custom: scanning generated caches, reports, and
    // metadata, advanced/caution categories."
    std::string text = "Custom: scanning ";
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i != 0) text += ", ";
        text += phrases[i];
    }
    return text + ".";
}

std::set<std::string> SettingsStore::enabled_rule_keys() const {
    ScanScope scope;
    scope.mode = scan_mode();
    scope.include_low = settings_.include_low;
    scope.include_review = settings_.include_review;
    scope.include_caution = settings_.include_caution;
    return enabled_rule_keys_for_scope(scope, settings_.disabled_builtin_rule_keys);
}

ScanOptions SettingsStore::scan_options() const {
    ScanOptions options;
    // The names stay in the settings while the switch is off; only the scan does not get them.
    if (settings_.custom_targets_enabled)
        options.custom_target_names = settings_.custom_target_names;
    options.exclusion_entries = settings_.exclude_entries;
    return options;
}

void SettingsStore::remember_workspace(const std::string& path) {
    std::vector<std::string> updated = {path};
    // The old entries follow the new path, and the saved list is replaced only once the normalizer
    // has returned.
    updated.insert(updated.end(), settings_.saved_workspaces.begin(),
                   settings_.saved_workspaces.end());
    settings_.saved_workspaces = normalize_saved_workspaces(updated);
}

std::size_t SettingsStore::forget_workspace(const std::string& choice) {
    // Compares with same_workspace rather than by string equality; the result is 0 when no entry
    // matches.
    return std::erase_if(settings_.saved_workspaces,
                         [&](const std::string& entry) { return same_workspace(entry, choice); });
}

void SettingsStore::add_exclusion(const std::string& entry) {
    std::vector<std::string> entries = settings_.exclude_entries;
    entries.push_back(entry);
    settings_.exclude_entries = normalize_exclusion_entries(entries);
}

}  // namespace clearvane::ui
