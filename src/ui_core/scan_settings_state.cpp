/*
 * Holds the scan settings while they are being edited: the category switches, a mark per built-in
 * rule and the two user lists. A rule is scanned only when its mark is on and the current mode and
 * categories make it active, and the marks are stored apart from that activity, so changing a
 * category does not lose them. refresh() derives the displayed rows and the hint from this state
 * and has to be called again after a change. values_to_save() turns the state into the values to
 * store without altering it.
 */
#include "ui_core/scan_settings_state.hpp"

#include <algorithm>
#include <utility>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "platform/unicode.hpp"
#include "scanner/exclusions.hpp"

namespace clearvane::ui {

namespace {

constexpr const char* BULLET = " \xE2\x80\xA2 ";

}  // namespace

ScanSettingsState::ScanSettingsState(const ScanSettingsValues& start,
                                     std::function<ScanMode()> current_mode)
    : include_low(start.include_low),
      include_review(start.include_review),
      include_caution(start.include_caution),
      custom_targets_enabled(start.custom_targets_enabled),
      current_mode_(std::move(current_mode)),
      custom_targets_(normalize_custom_target_names(start.custom_target_names)),
      exclusions_(normalize_exclusion_entries(start.exclude_entries)) {
    // Each catalogue rule gets an entry, enabled unless listed as disabled. Disabled keys the
    // catalogue doesn't have are dropped here and therefore not saved again.
    for (const CleanupRule& rule : RULES()) {
        enabled_[rule.key] = start.disabled_builtin_rule_keys.count(rule.key) == 0;
    }
}

// A key outside the catalogue counts as disabled.
bool ScanSettingsState::rule_enabled(const std::string& key) const {
    auto it = enabled_.find(key);
    return it != enabled_.end() && it->second;
}

// An unknown key is ignored, which keeps the map limited to the catalogue's rules.
void ScanSettingsState::set_rule_checked(const std::string& key, bool checked) {
    if (auto it = enabled_.find(key); it != enabled_.end()) it->second = checked;
}

// Covers inactive rules too, unlike deselect_visible_rules(); they take effect once their category
// or mode makes them active.
void ScanSettingsState::restore_all_rules() {
    for (auto& [key, enabled] : enabled_) enabled = true;
}

void ScanSettingsState::deselect_visible_rules() {
    // The mode is asked for on each call instead of being stored, so it follows the caller's
    // current choice; without a callback the default mode applies.
    const ScanMode mode = current_mode_ ? current_mode_() : DEFAULT_SCAN_MODE_VALUE;
    const bool caution = include_caution && caution_rules_available();
    for (const CleanupRule& rule : RULES()) {
        // Only rules active under the present mode and categories lose their mark. The others keep
        // theirs and come back as they were when their category is switched on.
        if (rule_is_active_for_scan_scope(rule, mode, include_low, include_review, caution)) {
            enabled_[rule.key] = false;
        }
    }
}

// Rebuilds the rows from scratch in catalogue order and renews hint_ on the way, so the hint is
// only as fresh as the last call.
std::vector<RuleDisplay> ScanSettingsState::refresh() {
    const bool caution = include_caution && caution_rules_available();
    const ScanMode mode = current_mode_ ? current_mode_() : DEFAULT_SCAN_MODE_VALUE;
    // When the mode restricts the rule keys, the mode and not a category switch decides what is
    // active, so the texts below say "selected" or "limits" in place of "enabled".
    const bool limited = scan_mode_rule_key_limit(mode).has_value();
    std::vector<RuleDisplay> rows;
    std::size_t active_count = 0;
    std::size_t enabled_active_count = 0;
    for (const CleanupRule& rule : RULES()) {
        const bool active =
            rule_is_active_for_scan_scope(rule, mode, include_low, include_review, caution);
        const bool enabled = rule_enabled(rule.key);
        const std::string label = scan_scope_label(mode, rule.risk);
        std::string status = risk_text(rule.risk) + BULLET;
        // The order of the cases matters: "disabled by user" appears only for an active rule,
        // while an inactive one is explained by its mode or category even if its mark is off too.
        if (active && enabled) {
            status += "active because " + label + (limited ? " is selected." : " is enabled.");
        } else if (active) {
            status += "disabled by user.";
        } else if (limited) {
            status += "inactive because " + label + " limits this mode to node_modules.";
        } else {
            status += "inactive until " + label + " is enabled.";
        }
        active_count += active ? 1 : 0;
        enabled_active_count += active && enabled ? 1 : 0;
        // The first flag is what the box shows, not the stored mark: an enabled but inactive rule
        // appears unchecked. Passing these displayed states back through set_rule_checked() would
        // switch such rules off for good.
        rows.push_back({rule.key, active && enabled, active, status + "\n" + rule.description});
    }
    // With 10 rules, 7 of them active and 5 of those enabled, the hint says 5 and 3; the 2 active
    // rules the user switched off are in neither figure.
    hint_ = std::to_string(enabled_active_count) +
            " active built-in targets are enabled for the current scan categories. " +
            std::to_string(RULES().size() - active_count) +
            " targets are inactive under the current mode/category choices. Inactive targets are "
            "shown unchecked and will not be scanned unless their category is enabled.";
    return rows;
}

std::vector<std::string>& ScanSettingsState::list_ref(UserList which) {
    return which == UserList::custom_targets ? custom_targets_ : exclusions_;
}

const std::vector<std::string>& ScanSettingsState::list(UserList which) const {
    return which == UserList::custom_targets ? custom_targets_ : exclusions_;
}

std::vector<std::string> ScanSettingsState::normalized(
    UserList which, const std::vector<std::string>& values) const {
    return which == UserList::custom_targets ? normalize_custom_target_names(values)
                                             : normalize_exclusion_entries(values);
}

// New pieces are normalised together with the existing entries, so the stored list stays in
// normalised form as a whole.
ListAddResult ScanSettingsState::add(UserList which, const std::string& typed) {
    const std::vector<std::string> pieces = split_user_list_text(typed);
    if (pieces.empty()) return ListAddResult::nothing_typed;
    std::vector<std::string>& current = list_ref(which);
    std::vector<std::string> combined = current;
    combined.insert(combined.end(), pieces.begin(), pieces.end());
    std::vector<std::string> result = normalized(which, combined);
    // Growth is the test for something new: 2 entries plus 1 piece that normalisation drops give 2
    // again, and the list is left untouched.
    if (result.size() <= current.size()) return ListAddResult::nothing_new;
    current = std::move(result);
    return ListAddResult::added;
}

void ScanSettingsState::remove_rows(UserList which, const std::vector<std::size_t>& rows) {
    std::vector<std::string>& current = list_ref(which);
    std::vector<std::string> kept;
    // The row numbers refer to the list before the removal, so the survivors are collected rather
    // than erased one by one, which would shift later rows. Rows 0 and 2 of a, b, c leave b;
    // repeated or out-of-range numbers have no effect.
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (std::find(rows.begin(), rows.end(), i) == rows.end()) kept.push_back(current[i]);
    }
    current = std::move(kept);
}

ListEditResult ScanSettingsState::edit(UserList which, std::size_t row, const std::string& answer) {
    std::vector<std::string>& current = list_ref(which);
    if (row >= current.size()) return ListEditResult::invalid;
    // The answer is normalised as a single entry, without the splitting that add() applies to
    // typed text.
    const std::vector<std::string> cleaned = normalized(which, {answer});
    if (cleaned.empty()) return ListEditResult::invalid;
    const std::string& value = cleaned.front();
    const std::string folded = unicode_lower(value);
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Compared without regard to case and skipping the edited row itself, so "Build" can
        // become "build" in its own row but not match another one.
        if (i != row && unicode_lower(current[i]) == folded) return ListEditResult::duplicate;
    }
    current[row] = value;
    return ListEditResult::changed;
}

// The caution switch alone counts only while caution rules are available, the same condition
// refresh() uses.
bool ScanSettingsState::has_active_category() const {
    return include_low || include_review || (include_caution && caution_rules_available());
}

// Text still waiting in the two entry fields is merged into copies, so it is saved without having
// been added, and the lists held here stay as they are.
ScanSettingsValues ScanSettingsState::values_to_save(const std::string& pending_targets,
                                                     const std::string& pending_exclusions,
                                                     bool* invalid_custom_targets) const {
    std::vector<std::string> targets = custom_targets_;
    for (std::string& piece : split_user_list_text(pending_targets)) targets.push_back(piece);
    std::vector<std::string> exclusions = exclusions_;
    for (std::string& piece : split_user_list_text(pending_exclusions)) exclusions.push_back(piece);

    ScanSettingsValues values;
    values.include_low = include_low;
    values.include_review = include_review;
    // Saved as the user set it, even while caution rules are unavailable, so the choice is not
    // lost.
    values.include_caution = include_caution;
    values.custom_target_names = normalize_custom_target_names(targets);
    // Reports the case where names were given but normalisation left none; no names at all is not
    // an error.
    if (invalid_custom_targets != nullptr) {
        *invalid_custom_targets = !targets.empty() && values.custom_target_names.empty();
    }
    // Custom targets are saved as enabled only if at least one usable name remains.
    values.custom_targets_enabled = custom_targets_enabled && !values.custom_target_names.empty();
    values.exclude_entries = normalize_exclusion_entries(exclusions);
    // Only the disabled keys are stored, so a rule that joins the catalogue later starts out
    // enabled.
    for (const auto& [key, enabled] : enabled_) {
        if (!enabled) values.disabled_builtin_rule_keys.insert(key);
    }
    return values;
}

}  // namespace clearvane::ui
