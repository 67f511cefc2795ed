#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/scan_modes.hpp"

namespace clearvane::ui {

// The main window's scan scope as the settings window starts from it, and what a save hands
// back.
struct ScanSettingsValues {
    bool include_low = true;
    bool include_review = false;
    bool include_caution = false;
    bool custom_targets_enabled = false;
    std::vector<std::string> custom_target_names;
    std::vector<std::string> exclude_entries;
    std::set<std::string> disabled_builtin_rule_keys;
};

// What one built-in rule's check box shows after a refresh.
struct RuleDisplay {
    std::string key;
    bool shown = false;      // the check mark: active and enabled
    bool checkable = false;  // only active rules can be switched
    std::string details;     // status line, line break, description
};

enum class UserList { custom_targets, exclusions };

enum class ListAddResult { added, nothing_typed, nothing_new };
enum class ListEditResult { changed, invalid, duplicate };

// The working copies of one scan settings window and every rule of its editing; nothing here
// reaches the main window until save().
class ScanSettingsState {
  public:
    // current_mode reads the main window's scan mode at every refresh.
    ScanSettingsState(const ScanSettingsValues& start, std::function<ScanMode()> current_mode);

    bool include_low = true;
    bool include_review = false;
    bool include_caution = false;
    bool custom_targets_enabled = false;

    // Built-in rules.
    bool rule_enabled(const std::string& key) const;
    // A check box was toggled: its shown state becomes the user's choice.
    void set_rule_checked(const std::string& key, bool checked);
    void restore_all_rules();
    void deselect_visible_rules();
    std::vector<RuleDisplay> refresh();
    std::string hint_text() const { return hint_; }

    // The user lists.
    const std::vector<std::string>& list(UserList which) const;
    ListAddResult add(UserList which, const std::string& typed);
    void remove_rows(UserList which, const std::vector<std::size_t>& rows);
    ListEditResult edit(UserList which, std::size_t row, const std::string& answer);

    // "Save settings": false with the list of refusals when no category is active.
    bool has_active_category() const;
    // The values to write back, with the pending typed text of both input boxes added. Sets
    // invalid_custom_targets when typed or listed targets were all refused.
    ScanSettingsValues values_to_save(const std::string& pending_targets,
                                      const std::string& pending_exclusions,
                                      bool* invalid_custom_targets) const;

  private:
    std::vector<std::string>& list_ref(UserList which);
    std::vector<std::string> normalized(UserList which,
                                        const std::vector<std::string>& values) const;

    std::function<ScanMode()> current_mode_;
    std::map<std::string, bool> enabled_;
    std::vector<std::string> custom_targets_;
    std::vector<std::string> exclusions_;
    std::string hint_;
};

}  // namespace clearvane::ui
