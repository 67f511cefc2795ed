// The scan settings window: working copies, rule switches, the two user lists and saving.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <nlohmann/json.hpp>

#include "core/rules.hpp"
#include "ui/scan_settings_window.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::ScanSettingsWindow;
using ui::UserList;

// The main window and one settings window opened from its File menu command.
struct SettingsFixture {
    // The mode has to be chosen before the settings window opens, because the window works on
    // copies taken at that moment. An empty mode leaves the fresh default, Conservative.
    explicit SettingsFixture(const QString& mode = {}) {
        f.open_window();
        if (!mode.isEmpty()) {
            // As a user's choice in the drop-down: the window acts on activated().
            auto* combo = f.find<QComboBox>("scan_mode_combo");
            combo->setCurrentText(mode);
            emit combo->activated(combo->currentIndex());
        }
        window = open();
    }
    // Several settings windows can be open at once under one main window, so the new one is found
    // by comparing the children before and after the command. The result is null if the command
    // opened none.
    ScanSettingsWindow* open() {
        const auto before = f.window->findChildren<ScanSettingsWindow*>();
        f.window->action("scan_settings_action")->trigger();
        for (auto* w : f.window->findChildren<ScanSettingsWindow*>()) {
            if (!before.contains(w)) return w;
        }
        return nullptr;
    }
    template <typename T>
    T* in(ScanSettingsWindow* w, const QString& name) {
        T* found = w->findChild<T*>(name);
        // gtest allows ASSERT macros only in functions returning void, so a wrong name is reported
        // with EXPECT and the null pointer is still returned.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Finds the checkbox by its rule key, so "node_modules" becomes "rule_check_node_modules".
    // Without a second argument the fixture's current window is used.
    QCheckBox* rule(const std::string& key, ScanSettingsWindow* w = nullptr) {
        return in<QCheckBox>(w ? w : window,
                             QStringLiteral("rule_check_") + QString::fromStdString(key));
    }
    // Returns the first line of the label, the one with risk and state, so that tests do not
    // depend on the text below it.
    QString details(const std::string& key) {
        return in<QLabel>(window, QStringLiteral("rule_details_") + QString::fromStdString(key))
            ->text()
            .section(QLatin1Char('\n'), 0, 0);
    }
    void click(const char* name, ScanSettingsWindow* w = nullptr) {
        QTest::mouseClick(in<QPushButton>(w ? w : window, QString::fromLatin1(name)),
                          Qt::LeftButton);
    }
    // Replaces the whole content of the box, so text left by an earlier step does not mix with the
    // new input.
    void type(const char* input, const QString& text) {
        in<QPlainTextEdit>(window, QString::fromLatin1(input))->setPlainText(text);
    }
    QString typed(const char* input) {
        return in<QPlainTextEdit>(window, QString::fromLatin1(input))->toPlainText();
    }
    // Reads a list from the view's model: column 0 is the row number shown to the user and column
    // 1 the value.
    std::vector<std::string> rows(const char* list) {
        auto* view = in<QTableView>(window, QString::fromLatin1(list));
        std::vector<std::string> values;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            // Checks the numbering on each read, so a list that does not renumber after a removal
            // fails here: the rows must show 1, 2, 3 and so on.
            EXPECT_EQ(view->model()->index(row, 0).data().toInt(), row + 1);
            values.push_back(view->model()->index(row, 1).data().toString().toStdString());
        }
        return values;
    }
    // Replaces the selection instead of extending it, so an empty list of rows means that nothing
    // is selected. Within one call the rows add up.
    void select_rows(const char* list, std::initializer_list<int> rows) {
        auto* view = in<QTableView>(window, QString::fromLatin1(list));
        view->clearSelection();
        for (int row : rows) {
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Parses the file as it is on disk. An empty text makes parse() throw, so call this after a
    // save.
    nlohmann::json saved_document() {
        return nlohmann::json::parse(f.read_data_file("settings.json"));
    }

    WindowFixture f;
    // Not owned here: the window is a QObject child of the main window. Tests may point it at a
    // later window, and the helpers then act on that one.
    ScanSettingsWindow* window = nullptr;
};

// Changes one thing of each kind, saves once, and compares the settings in memory and in the file
// with what was entered.
TEST(ScanSettingsWindow, SaveWritesEverythingBackOnceAndSwitchesToCustom) {
    SettingsFixture s;
    ui::ClearvaneApp& w = *s.f.window;
    ASSERT_NE(s.window, nullptr);
    EXPECT_EQ(s.window->windowTitle(), QStringLiteral("Customize scan settings"));
    EXPECT_EQ(s.window->size(), QSize(1040, 780));
    // The starting mode, recorded so that the change to Custom after the save can be put down to
    // the save.
    EXPECT_EQ(w.settings().scan_mode, ScanMode::conservative);

    s.in<QCheckBox>(s.window, "include_review_check")->click();
    // The review category has to be switched on first. Until then this box is disabled, and a
    // click on it would do nothing.
    s.rule("node_modules")->click();
    s.in<QCheckBox>(s.window, "custom_targets_enabled_check")->click();
    // One input with a comma, a line break, quotes and a protected name. Only tools_cache and
    // gen-out may survive: .git is dropped and the quotes are removed.
    s.type("target_input", QStringLiteral("tools_cache, .git\n\"gen-out\""));
    s.click("add_target_button");
    // Typed but never added: saved all the same.
    s.type("exclusion_input", QStringLiteral("clients; ~/old"));
    // Nothing reaches the main window before the save.
    EXPECT_FALSE(w.settings().include_review);
    EXPECT_TRUE(w.settings().custom_target_names.empty());

    // The count is taken after the edits and just before the click, so the difference of 1 means
    // one write for all the changes together.
    const auto writes = w.settings_store().save_count();
    s.click("save_settings_button");
    EXPECT_EQ(w.settings_store().save_count(), writes + 1);
    EXPECT_EQ(w.settings().scan_mode, ScanMode::custom);
    EXPECT_TRUE(w.settings().include_low);
    EXPECT_TRUE(w.settings().include_review);
    EXPECT_FALSE(w.settings().include_caution);
    EXPECT_TRUE(w.settings().custom_targets_enabled);
    EXPECT_EQ(w.settings().custom_target_names,
              (std::vector<std::string>{"tools_cache", "gen-out"}));
    // The pending text is split at ";" and trimmed like added text, and "~" is stored as typed,
    // not expanded.
    EXPECT_EQ(w.settings().exclude_entries, (std::vector<std::string>{"clients", "~/old"}));
    EXPECT_EQ(w.settings().disabled_builtin_rule_keys, std::set<std::string>{"node_modules"});
    EXPECT_EQ(status_text(w), QStringLiteral("Scan settings saved. Run a new scan to apply "
                                             "custom targets or exclusions."));
    EXPECT_TRUE(s.f.dialogs->warnings.empty());
    EXPECT_TRUE(s.f.dialogs->infos.empty());
    EXPECT_FALSE(s.window->isVisible());

    const nlohmann::json document = s.saved_document();
    EXPECT_EQ(document["scan_mode"], "Custom");
    EXPECT_EQ(document["include_review"], true);
    EXPECT_EQ(document["custom_targets_enabled"], true);
    // A braced list of two plain strings becomes a JSON array, so order counts: the names must be
    // stored in the order they were typed.
    EXPECT_EQ(document["custom_target_names"], nlohmann::json({"tools_cache", "gen-out"}));
    EXPECT_EQ(document["exclude_entries"], nlohmann::json({"clients", "~/old"}));
    EXPECT_EQ(document["disabled_builtin_rule_keys"], nlohmann::json({"node_modules"}));
    // The next scan leaves the disabled rule out.
    EXPECT_EQ(w.settings_store().enabled_rule_keys().count("node_modules"), 0u);
    // The counterpart to the check above: an untouched low-risk rule must still be enabled, so an
    // empty set of rules would not pass.
    EXPECT_EQ(w.settings_store().enabled_rule_keys().count("python_cache"), 1u);
}

// A box can be unchecked because its category is off or because the user disabled the rule. The
// steps below check that the two reasons are kept apart.
TEST(ScanSettingsWindow, ARuleDisabledByTheUserStaysDisabledAcrossCategoryChanges) {
    SettingsFixture s;
    auto* review = s.in<QCheckBox>(s.window, "include_review_check");
    auto* caution = s.in<QCheckBox>(s.window, "include_caution_check");
    auto* hint = s.in<QLabel>(s.window, "builtin_hint");
    // Conservative: the seven low-risk rules are active and checked.
    EXPECT_TRUE(
        hint->text().startsWith(QStringLiteral("7 active built-in targets are enabled "
                                               "for the current scan categories. 26 "
                                               "targets are inactive")));
    // While its category is off a rule is shown disabled and unchecked, although the user has not
    // turned it off.
    EXPECT_FALSE(s.rule("node_modules")->isEnabled());
    EXPECT_FALSE(s.rule("node_modules")->isChecked());
    EXPECT_EQ(s.details("node_modules"),
              QStringLiteral("Review Needed \u2022 inactive until Rebuildable dependencies and "
                             "build outputs is enabled."));
    EXPECT_EQ(s.details("python_cache"),
              QStringLiteral("Low Risk \u2022 active because Generated caches, reports, and "
                             "metadata is enabled."));

    review->click();
    // Fatal, because the click two lines below would do nothing on a disabled box and the later
    // checks would fail for the wrong reason.
    ASSERT_TRUE(s.rule("node_modules")->isEnabled());
    EXPECT_TRUE(s.rule("node_modules")->isChecked());
    s.rule("node_modules")->click();
    EXPECT_EQ(s.details("node_modules"), QStringLiteral("Review Needed \u2022 disabled by user."));
    // Off and on again. The first click makes the rule inactive, the second makes it active, and
    // the user's own choice must come back with it.
    review->click();
    review->click();
    EXPECT_FALSE(s.rule("node_modules")->isChecked()) << "the user's choice survives";
    EXPECT_EQ(s.details("node_modules"), QStringLiteral("Review Needed \u2022 disabled by user."));
    // The contrast to node_modules: a rule of the same category that the user did not touch
    // returns checked.
    EXPECT_TRUE(s.rule("python_venv")->isChecked());

    // "Deselect visible targets" leaves rules that become active later checked.
    s.click("deselect_visible_button");
    // Low and review are on at this point, so deselecting takes the active count to 0, while the
    // caution rules are not yet active.
    EXPECT_FALSE(s.rule("python_cache")->isChecked());
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("0 active built-in targets")));
    caution->click();
    // Counts the checked caution rules now that their category is on. Had the deselect button
    // reached inactive rules as well, this would be 0 and not 4.
    int caution_checked = 0;
    for (const CleanupRule& rule : RULES()) {
        if (rule.risk == HIGH_RISK && s.rule(rule.key)->isChecked()) ++caution_checked;
    }
    EXPECT_EQ(caution_checked, 4);
    // Restoring also clears the user's own choice for node_modules. With all three categories on,
    // the 7 + 26 = 33 rules from the start are now active and none is inactive.
    s.click("restore_targets_button");
    EXPECT_TRUE(s.rule("node_modules")->isChecked());
    EXPECT_TRUE(
        hint->text().startsWith(QStringLiteral("33 active built-in targets are enabled "
                                               "for the current scan categories. 0 "
                                               "targets are inactive")));

    // With every category off nothing is active and the save is refused.
    review->click();
    caution->click();
    // The third of three clicks that turn the categories off, which moves the count from 33 active
    // and 0 inactive to the reverse.
    s.in<QCheckBox>(s.window, "include_low_check")->click();
    EXPECT_TRUE(
        hint->text().startsWith(QStringLiteral("0 active built-in targets are enabled "
                                               "for the current scan categories. 33 "
                                               "targets are inactive")));
    // A refused save must leave no trace: no write, the same mode, and the window still open so
    // that the choice can be corrected.
    const auto writes = s.f.window->settings_store().save_count();
    s.click("save_settings_button");
    EXPECT_EQ(s.f.dialogs->infos,
              std::vector<QString>{QStringLiteral("Select at least one active scan category.")});
    EXPECT_EQ(s.f.window->settings_store().save_count(), writes);
    EXPECT_TRUE(s.window->isVisible());
    EXPECT_EQ(s.f.window->settings().scan_mode, ScanMode::conservative);
}

// This mode is a filter of its own: it decides which rules are active by rule key, and its texts
// name the mode where others name a category.
TEST(ScanSettingsWindow, NodeModulesOnlyModeLimitsTheActiveRules) {
    SettingsFixture s(QStringLiteral("Node modules only"));
    EXPECT_TRUE(s.rule("node_modules")->isChecked());
    EXPECT_EQ(s.details("node_modules"),
              QStringLiteral("Review Needed \u2022 active because Node modules only scan mode is "
                             "selected."));
    EXPECT_FALSE(s.rule("python_cache")->isEnabled());
    EXPECT_EQ(s.details("python_cache"),
              QStringLiteral("Low Risk \u2022 inactive because Node modules only scan mode limits "
                             "this mode to node_modules."));
    // The category switches do not widen the mode.
    s.in<QCheckBox>(s.window, "include_caution_check")->click();
    // The count must stay at 1 after the caution category is switched on, so the mode takes
    // precedence over the categories.
    EXPECT_FALSE(s.rule("python_cache")->isEnabled());
    EXPECT_TRUE(s.in<QLabel>(s.window, "builtin_hint")
                    ->text()
                    .startsWith(QStringLiteral("1 active built-in targets are enabled")));
}

// Takes the two lists through adding, refusing, editing, removing and cancelling. The steps build
// on each other, so their order matters.
TEST(ScanSettingsWindow, ListsAddSeveralRefuseDuplicatesAndEditInPlace) {
    SettingsFixture s;
    // Changes the store behind the window already open. That window has its copies from before, so
    // a new one is opened below to pick up these values.
    s.f.window->settings_store().edit().custom_target_names = {"cache"};
    s.f.window->settings_store().edit().exclude_entries = {"/srv/old"};
    s.window = s.open();

    // Several at once; invalid and repeated pieces are dropped silently.
    s.type("target_input", QStringLiteral("dist, .git;Tools\nsrc\n'out dir'"));
    // Of five pieces three are added: .git and src are dropped, while the quotes around 'out dir'
    // go and its space stays. With "cache" already there, the list has four rows.
    s.click("add_target_button");
    EXPECT_EQ(s.rows("target_list"),
              (std::vector<std::string>{"cache", "dist", "Tools", "out dir"}));
    // The box is emptied once something was added, in contrast to the refusals below, where the
    // text stays.
    EXPECT_EQ(s.typed("target_input"), QString());

    // One refused input and the dialog it must cause. An empty info or warning means that no
    // dialog of that kind may appear.
    struct Refusal {
        const char* input;
        const char* button;
        QString typed;
        QString info;
        QString warning;
    };
    // Covers a protected name, duplicates that differ only in case ("Cache" and "cache",
    // "/SRV/old" and "/srv/old") and input without any entry. Input that holds no entry gets an
    // info, rejected entries get a warning.
    const Refusal refusals[] = {
        {"target_input",
         "add_target_button",
         QStringLiteral(".git"),
         {},
         QStringLiteral("No new valid custom target entries were added. Check for duplicates, "
                        "protected names, or invalid characters.")},
        {"target_input",
         "add_target_button",
         QStringLiteral("Cache"),
         {},
         QStringLiteral("No new valid custom target entries were added. Check for duplicates, "
                        "protected names, or invalid characters.")},
        {"target_input",
         "add_target_button",
         QStringLiteral(" , ;"),
         QStringLiteral("Type one or more custom target first."),
         {}},
        {"exclusion_input",
         "add_exclusion_button",
         QStringLiteral("/SRV/old"),
         {},
         QStringLiteral("No new valid exclusion entries were added. Check for duplicates, "
                        "protected names, or invalid characters.")},
        {"exclusion_input",
         "add_exclusion_button",
         QString(),
         QStringLiteral("Type one or more exclusion first."),
         {}},
    };
    for (const Refusal& r : refusals) {
        // The recorder keeps dialogs over the whole test, so both lists are emptied to make index
        // 0 belong to this case.
        s.f.dialogs->infos.clear();
        s.f.dialogs->warnings.clear();
        s.type(r.input, r.typed);
        s.click(r.button);
        // Keeping the text lets the user correct it instead of typing it again.
        EXPECT_EQ(s.typed(r.input), r.typed) << "the box keeps its text";
        EXPECT_EQ(s.f.dialogs->infos.empty() ? QString() : s.f.dialogs->infos[0], r.info)
            << r.typed.toStdString();
        EXPECT_EQ(s.f.dialogs->warnings.empty() ? QString() : s.f.dialogs->warnings[0], r.warning)
            << r.typed.toStdString();
    }
    EXPECT_EQ(s.rows("target_list").size(), 4u);
    // "src" was refused as a target above but is accepted here: the protected names apply to
    // targets, and skipping a source folder is a valid wish.
    s.type("exclusion_input", QStringLiteral("vendor\nsrc"));
    s.click("add_exclusion_button");
    EXPECT_EQ(s.rows("exclusion_list"), (std::vector<std::string>{"/srv/old", "vendor", "src"}));

    // Edit: another row's value in other case is refused, the row's own value in other case
    // is how case is changed; invalid answers and Cancel change nothing.
    s.f.dialogs->warnings.clear();
    s.select_rows("target_list", {2, 3});
    // One answer for each of the four clicks: DIST collides with "dist" in another row, a/b is not
    // a folder name, nullopt stands for Cancel, and TOOLS is the row's own value in other case.
    s.f.dialogs->text_answers = {QStringLiteral("DIST"), QStringLiteral("a/b"), std::nullopt,
                                 QStringLiteral("TOOLS")};
    // The selection is set once, so the first three attempts must also leave it in place for the
    // fourth. With two rows selected the first one, Tools, is edited.
    for (int i = 0; i < 4; ++i) s.click("edit_target_button");
    EXPECT_EQ(s.f.dialogs->text_prompts.front(),
              QStringLiteral("Edit custom target folder name: [Tools]"));
    // Two warnings for four clicks: Cancel and the accepted change stay silent.
    EXPECT_EQ(s.f.dialogs->warnings,
              (std::vector<QString>{QStringLiteral("That entry already exists in this list."),
                                    QStringLiteral("That entry is not valid for this list.")}));
    EXPECT_EQ(s.rows("target_list"),
              (std::vector<std::string>{"cache", "dist", "TOOLS", "out dir"}));

    // Remove several; nothing selected asks for a selection first.
    s.select_rows("target_list", {0, 2});
    // Removes "cache" and "TOOLS" together. The row numbers 0 and 2 refer to the list before the
    // removal, so taking row 0 out first must not shift the second target to "out dir".
    s.click("remove_target_button");
    EXPECT_EQ(s.rows("target_list"), (std::vector<std::string>{"dist", "out dir"}));
    s.f.dialogs->infos.clear();
    s.select_rows("target_list", {});
    s.click("remove_target_button");
    s.click("edit_target_button");
    EXPECT_EQ(s.f.dialogs->infos,
              (std::vector<QString>{QStringLiteral("Select one or more saved entries to remove."),
                                    QStringLiteral("Select one saved entry to edit.")}));

    // Cancel discards everything, typed text included.
    s.type("exclusion_input", QStringLiteral("pending"));
    s.click("cancel_button");
    // The store still has the values put there at the start, so the additions, edits and removals
    // were made on the window's copies.
    EXPECT_EQ(s.f.window->settings().custom_target_names, std::vector<std::string>{"cache"});
    EXPECT_EQ(s.f.window->settings().exclude_entries, std::vector<std::string>{"/srv/old"});
}

// Unlike a save with no category, this one goes through: it warns, but still writes the rest.
TEST(ScanSettingsWindow, SavingOnlyInvalidTargetsWarnsAndSwitchesTargetsOff) {
    SettingsFixture s;
    s.in<QCheckBox>(s.window, "custom_targets_enabled_check")->click();
    // One full path and one protected name, so nothing valid is left of the input.
    s.type("target_input", QStringLiteral("C:\\work\\cache, src"));
    s.click("save_settings_button");
    EXPECT_EQ(s.f.dialogs->warnings,
              std::vector<QString>{QStringLiteral(
                  "No valid custom target folder names were found. Use folder names only, not "
                  "full paths or protected names.")});
    EXPECT_EQ(s.f.window->settings().scan_mode, ScanMode::custom);
    // The switch was turned on above, and with no name to look for it is saved as off.
    EXPECT_FALSE(s.f.window->settings().custom_targets_enabled);
    EXPECT_TRUE(s.f.window->settings().custom_target_names.empty());
}

// Uses three windows on one store, each with copies from the time it was opened, to show what a
// save overwrites and what the recommended button leaves alone.
TEST(ScanSettingsWindow, UseRecommendedResetsOnlyTheModeAndTheLastSaveWins) {
    SettingsFixture s;
    ui::ClearvaneApp& w = *s.f.window;
    // These edits come after the fixture opened its own window and before the next two are opened.
    // The first window therefore has neither value in its copies, the later two have both.
    w.settings_store().edit().disabled_builtin_rule_keys = {"coverage_files"};
    w.settings_store().edit().custom_target_names = {"keep"};
    ScanSettingsWindow* first = s.open();
    ScanSettingsWindow* second = s.open();
    ASSERT_NE(first, second);

    // Two windows, two sets of copies: the later save wins.
    s.rule("coverage_files", first)->click();
    // Each window gets one change the other does not know of: the first enables coverage_files
    // again, the second adds the review category.
    s.in<QCheckBox>(second, "include_review_check")->click();
    s.click("save_settings_button", first);
    EXPECT_TRUE(w.settings().disabled_builtin_rule_keys.empty());
    EXPECT_FALSE(w.settings().include_review);
    // The second window writes its full set of copies. coverage_files is disabled again, as it was
    // when that window opened, and the review category is now on.
    s.click("save_settings_button", second);
    EXPECT_EQ(w.settings().disabled_builtin_rule_keys, std::set<std::string>{"coverage_files"});
    EXPECT_TRUE(w.settings().include_review);
    EXPECT_EQ(w.settings().scan_mode, ScanMode::custom);

    // Unsaved changes in the oldest window. The recommended button must drop them, the caution
    // switch as well as the disabled python_cache.
    s.in<QCheckBox>(s.window, "include_caution_check")->click();
    s.rule("python_cache")->click();
    const auto writes = w.settings_store().save_count();
    // Only the mode may be written. Were the window's copies saved too, its empty target list
    // would wipe out "keep", and python_cache would replace coverage_files.
    s.click("use_recommended_button");
    EXPECT_EQ(w.settings_store().save_count(), writes + 1);
    EXPECT_EQ(w.settings().scan_mode, ScanMode::recommended);
    EXPECT_TRUE(w.settings().include_low);
    EXPECT_TRUE(w.settings().include_review);
    EXPECT_FALSE(w.settings().include_caution);
    EXPECT_EQ(w.settings().disabled_builtin_rule_keys, std::set<std::string>{"coverage_files"});
    EXPECT_EQ(w.settings().custom_target_names, std::vector<std::string>{"keep"});
    EXPECT_EQ(status_text(w),
              QStringLiteral("Recommended scan mode restored. Built-in target choices, custom "
                             "targets, and exclusions were left unchanged."));
    // Read from the file, so the mode was saved and not just changed in memory.
    EXPECT_EQ(s.saved_document()["scan_mode"], "Recommended");
    EXPECT_FALSE(s.window->isVisible());
}

}  // namespace
}  // namespace clearvane::testing
