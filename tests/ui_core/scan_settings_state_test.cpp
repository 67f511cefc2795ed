// The scan settings window's working copies, without the window.
#include "ui_core/scan_settings_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"

namespace clearvane::ui {
namespace {

ScanSettingsValues start_values() {
    ScanSettingsValues v;
    v.include_low = true;
    v.include_review = true;
    v.custom_targets_enabled = true;
    v.custom_target_names = {"cache"};
    v.exclude_entries = {"/srv/old"};
    return v;
}

// The result points into rows, so it is valid only while that vector lives unchanged; after a
// refresh is assigned to rows, the row has to be looked up again.
const RuleDisplay& row_of(const std::vector<RuleDisplay>& rows, const std::string& key) {
    for (const auto& row : rows) {
        if (row.key == key) return row;
    }
    throw std::runtime_error("no row for " + key);
}

TEST(ScanSettingsState, ListsAddSeveralRefuseRepeatsAndEditInPlace) {
    ScanSettingsState state(start_values(), [] { return ScanMode::recommended; });
    // Commas, semicolons and line breaks all separate names. Five are typed and three stay: .git
    // and src are refused, and 'out dir' loses its quotes but keeps its space. Refused names do
    // not prevent the result "added".
    EXPECT_EQ(state.add(UserList::custom_targets, "dist, .git;Tools\nsrc\n'out dir'"),
              ListAddResult::added);
    EXPECT_EQ(state.list(UserList::custom_targets),
              (std::vector<std::string>{"cache", "dist", "Tools", "out dir"}));
    EXPECT_EQ(state.add(UserList::custom_targets, "  "), ListAddResult::nothing_typed);
    EXPECT_EQ(state.add(UserList::custom_targets, "CACHE, .git"), ListAddResult::nothing_new);

    // Row 1 is dist here. Cache collides with row 0 when case is ignored, a/b is not accepted as a
    // name, and index 9 lies past the four rows; only build replaces dist, at the same position.
    EXPECT_EQ(state.edit(UserList::custom_targets, 1, "Cache"), ListEditResult::duplicate);
    EXPECT_EQ(state.edit(UserList::custom_targets, 1, "a/b"), ListEditResult::invalid);
    EXPECT_EQ(state.edit(UserList::custom_targets, 9, "build"), ListEditResult::invalid);
    EXPECT_EQ(state.edit(UserList::custom_targets, 1, "build"), ListEditResult::changed);
    // Both indexes refer to the list before the removal: cache, build, Tools, out dir loses its
    // first and last entry.
    state.remove_rows(UserList::custom_targets, {0, 3});
    EXPECT_EQ(state.list(UserList::custom_targets), (std::vector<std::string>{"build", "Tools"}));

    EXPECT_EQ(state.add(UserList::exclusions, "/srv/OLD\n/tmp/x"), ListAddResult::added);
    EXPECT_EQ(state.list(UserList::exclusions), (std::vector<std::string>{"/srv/old", "/tmp/x"}));
    EXPECT_EQ(start_values().custom_target_names, std::vector<std::string>{"cache"})
        << "nothing reaches the caller before a save";
}

TEST(ScanSettingsState, ARuleTheUserSwitchesOffStaysOffUntilRestored) {
    ScanMode mode = ScanMode::recommended;
    ScanSettingsState state(start_values(), [&mode] { return mode; });
    std::vector<RuleDisplay> rows = state.refresh();
    ASSERT_EQ(rows.size(), RULES().size());
    const RuleDisplay& node = row_of(rows, "node_modules");
    EXPECT_TRUE(node.shown);
    EXPECT_TRUE(node.checkable);

    state.set_rule_checked("node_modules", false);
    rows = state.refresh();
    // Unchecked and unavailable are separate: a rule the user switched off is no longer shown as
    // checked but can still be ticked again, whereas switching its category off takes checkable
    // away.
    EXPECT_FALSE(row_of(rows, "node_modules").shown);
    EXPECT_TRUE(row_of(rows, "node_modules").checkable);
    EXPECT_NE(row_of(rows, "node_modules").details.find("disabled by user."), std::string::npos);

    // Categories switched off and on again keep the user's choice.
    state.include_low = state.include_review = false;
    rows = state.refresh();
    EXPECT_FALSE(row_of(rows, "node_modules").checkable);
    EXPECT_NE(state.hint_text().find("0 active built-in targets are enabled"), std::string::npos)
        << state.hint_text();
    EXPECT_FALSE(state.has_active_category());
    state.include_low = state.include_review = true;
    EXPECT_FALSE(row_of(state.refresh(), "node_modules").shown);
    EXPECT_EQ(
        state.values_to_save("", "", nullptr).disabled_builtin_rule_keys.count("node_modules"), 1u);

    state.restore_all_rules();
    EXPECT_TRUE(row_of(state.refresh(), "node_modules").shown);
    EXPECT_TRUE(state.values_to_save("", "", nullptr).disabled_builtin_rule_keys.empty());

    // "Deselect visible" switches off the active rules only.
    mode = ScanMode::node_only;
    // The restore above emptied the disabled set, and node_modules is the one rule active in this
    // mode, so the set must end up with that key alone.
    state.deselect_visible_rules();
    const auto disabled = state.values_to_save("", "", nullptr).disabled_builtin_rule_keys;
    EXPECT_EQ(disabled, std::set<std::string>{"node_modules"});
}

TEST(ScanSettingsState, SavingAddsThePendingTextAndRefusedTargetsSwitchTheListOff) {
    ScanSettingsState state(start_values(), [] { return ScanMode::custom; });
    bool invalid = true;
    // The flag starts as true to prove that the call clears it. The pending names go into the
    // returned values only: if dist had stayed in the working list, removing row 0 below would not
    // leave it empty.
    ScanSettingsValues saved = state.values_to_save("dist", "/tmp/y", &invalid);
    EXPECT_FALSE(invalid);
    EXPECT_EQ(saved.custom_target_names, (std::vector<std::string>{"cache", "dist"}));
    EXPECT_TRUE(saved.custom_targets_enabled);
    EXPECT_EQ(saved.exclude_entries, (std::vector<std::string>{"/srv/old", "/tmp/y"}));

    state.remove_rows(UserList::custom_targets, {0});
    // Both pending names are refused and the list is empty, so the enabled switch is saved as off
    // and the caller learns of the refusal through the flag.
    saved = state.values_to_save("a/b, .git", "", &invalid);
    EXPECT_TRUE(invalid);
    EXPECT_TRUE(saved.custom_target_names.empty());
    EXPECT_FALSE(saved.custom_targets_enabled);

    saved = state.values_to_save("", "", &invalid);
    EXPECT_FALSE(invalid) << "nothing typed or listed is not a refusal";
    EXPECT_FALSE(saved.custom_targets_enabled);
}

}  // namespace
}  // namespace clearvane::ui
