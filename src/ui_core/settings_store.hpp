#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "core/scan_modes.hpp"
#include "scanner/walk.hpp"
#include "storage/settings.hpp"

namespace clearvane::ui {

// The user's settings while the program runs: one UserSettings, changed by the scan
// controls and the windows, written whole by save(). Needs no widgets.
class SettingsStore {
  public:
    using Saver = std::function<void(const UserSettings&)>;

    explicit SettingsStore(UserSettings settings = {}, Saver saver = save_user_settings);
    // The settings document, migrated; the defaults when it cannot be read.
    static SettingsStore load();

    const UserSettings& settings() const { return settings_; }
    UserSettings& edit() { return settings_; }
    // Writes the whole document; throws on failure.
    void save();
    // How often save() wrote the document or tried to.
    std::uint64_t save_count() const { return save_count_; }

    ScanMode scan_mode() const { return settings_.scan_mode; }
    // A choice in the scan-mode selector: every mode but Custom brings its preset.
    void choose_scan_mode(ScanMode mode);
    // The scan settings window's categories; the mode becomes Custom.
    void set_custom_scan_options(bool include_low, bool include_review, bool include_caution);
    // The mode's description; for Custom, the categories that are on.
    std::string scan_mode_description() const;
    // Built-in rules that take part in the next scan.
    std::set<std::string> enabled_rule_keys() const;
    // Custom targets (when switched on) and exclusions, copied for the scan worker.
    ScanOptions scan_options() const;

    // Puts a workspace in front of the saved list (at most 12, no duplicates).
    void remember_workspace(const std::string& path);
    // Removes every saved entry that names the same workspace; the number removed.
    std::size_t forget_workspace(const std::string& choice);
    // Adds one exclusion entry as it is, even when it holds "," or ";".
    void add_exclusion(const std::string& entry);

  private:
    UserSettings settings_;
    Saver saver_;
    std::uint64_t save_count_ = 0;
};

}  // namespace clearvane::ui
