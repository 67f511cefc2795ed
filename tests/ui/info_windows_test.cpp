/*
 * Opens the shortcuts, About and safety windows through the main window's actions and checks what
 * they show. Each test builds its own fixture, triggers an action, then finds the new window by
 * type among the main window's children and its widgets by object name, so both the parent link
 * and those names must hold. The shortcut test also compares the displayed list with the binding
 * table and with the key sequences on the real actions. Folder openings and error messages are
 * read back from the fixture's dialogs object.
 */
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "platform/os.hpp"
#include "storage/data_dirs.hpp"
#include "ui/about_window.hpp"
#include "ui/safety_window.hpp"
#include "ui/shortcuts.hpp"
#include "ui/shortcuts_window.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::KeyboardShortcut;
using ui::ShortcutCommand;

TEST(KeyboardShortcuts, WindowListsTheBindingsTheMainWindowDispatches) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    w.action("shortcuts_action")->trigger();
    auto* window = w.findChild<ui::ShortcutsWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Clearvane Keyboard Shortcuts"));
    EXPECT_TRUE(window->isVisible());

    // Compared as an ordered list, so the row order counts too. A command with two bindings takes
    // one row, as in "Ctrl+R / F5".
    const std::vector<std::pair<QString, QString>> expected = {
        {"Ctrl+O", "Browse for a workspace"},
        {"Ctrl+R / F5", "Scan workspace"},
        {"Ctrl+F", "Focus the results filter"},
        {"Space", "Toggle the highlighted result row"},
        {"Ctrl+A", "Select/deselect all visible results"},
        {"Ctrl+L", "Select/deselect all visible low-risk results"},
        {"Ctrl+Shift+L", "Select/deselect all visible review-needed results"},
        {"Ctrl+P", "Preview selected cleanup"},
        {"Ctrl+E", "Export scan report"},
        {"Ctrl+I", "View scan analysis"},
        {"Ctrl+G", "Open Activity Log"},
    };
    std::vector<std::pair<QString, QString>> shown;
    // Rows are looked up by number until one is missing, so the labels must be numbered from 0
    // without gaps; a row after a gap would go unseen, while an extra row at the end makes the
    // lists differ.
    for (int row = 0;; ++row) {
        auto* keys = window->findChild<QLabel*>(QStringLiteral("shortcut_keys_%1").arg(row));
        auto* text = window->findChild<QLabel*>(QStringLiteral("shortcut_description_%1").arg(row));
        if (keys == nullptr || text == nullptr) break;
        shown.emplace_back(keys->text(), text->text());
    }
    EXPECT_EQ(shown, expected);

    // Every listed key press reaches its own command, and the window has an operation for it.
    std::set<ShortcutCommand> commands;
    for (const KeyboardShortcut& shortcut : ui::main_window_shortcuts()) {
        // insert reports false in second when the command is already in the set, so two table
        // entries for one command fail here.
        EXPECT_TRUE(commands.insert(shortcut.command).second) << shortcut.description.toStdString();
        // Every binding is a shortcut of one of the window's actions: the table's own only
        // while the table has the focus, the rest wherever the focus is in the program.
        const auto actions = w.findChildren<QAction*>();
        // A shortcut may carry several key combinations, and each must be found on an action by
        // itself.
        for (const QKeyCombination& keys : shortcut.keys) {
            const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* action) {
                return action->shortcuts().contains(QKeySequence(keys));
            });
            // Has to be an ASSERT: it leaves the test before the end iterator is dereferenced
            // below.
            ASSERT_NE(found, actions.end()) << shortcut.description.toStdString();
            if (shortcut.results_table_only) {
                // A Qt::WidgetShortcut fires only while the action's parent widget has the focus,
                // so the context alone isn't enough: the parent must be the results table as well.
                EXPECT_EQ((*found)->shortcutContext(), Qt::WidgetShortcut);
                EXPECT_EQ((*found)->parent(), w.findChild<QTableView*>(QStringLiteral("tree")));
            } else {
                EXPECT_EQ((*found)->shortcutContext(), Qt::ApplicationShortcut)
                    << shortcut.description.toStdString();
            }
        }
    }

    window->findChild<QPushButton*>(QStringLiteral("close_button"))->click();
    EXPECT_FALSE(window->isVisible());
}

TEST(AboutWindow, ShowsNameVersionPublisherAndReportsALogFolderFailure) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    w.action("about_action")->trigger();
    w.action("about_action")->trigger();
    const QList<ui::AboutWindow*> windows = w.findChildren<ui::AboutWindow*>();
    ASSERT_EQ(windows.size(), 2);  // each menu use opens a window of its own
    ui::AboutWindow* about = windows.front();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Clearvane"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("about_title"))->text(),
              QStringLiteral("Clearvane 1.0.1"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("about_publisher"))->text(),
              QStringLiteral("Published by Orvell LLC"));
    EXPECT_GE(about->width(), about->minimumWidth());

    auto* open_logs = about->findChild<QPushButton*>(QStringLiteral("open_log_folder_button"));
    ASSERT_NE(open_logs, nullptr);
    open_logs->click();
    // Stops the test if nothing was recorded, since back() on an empty list is undefined.
    ASSERT_EQ(f.dialogs->opened.size(), 1u);
    EXPECT_EQ(f.dialogs->opened.back(), logs_dir());
    // Makes the next click fail. The error list must then hold exactly one message, which also
    // shows that the first, successful click reported none.
    f.dialogs->open_failure = "no file manager";
    open_logs->click();
    EXPECT_EQ(
        f.dialogs->errors,
        std::vector<QString>{QStringLiteral("Could not open log folder:\n\nno file manager")});
}

TEST(SafetyCenter, OpensIndependentWindowsWithTheFivePagesAndCurrentThresholds) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    w.action("safety_action")->trigger();
    w.action("safety_action")->trigger();
    const QList<ui::SafetyWindow*> windows = w.findChildren<ui::SafetyWindow*>();
    ASSERT_EQ(windows.size(), 2);
    windows.front()->close();
    // A closed window leaves the main window's children only once its deletion has been processed,
    // so the count is polled instead of read at once.
    ASSERT_TRUE(wait_until([&] { return w.findChildren<ui::SafetyWindow*>().size() == 1; }));
    // Looked up again because the earlier list still holds the pointer to the deleted window; the
    // one left is the other window, which must have stayed open.
    ui::SafetyWindow* safety = w.findChildren<ui::SafetyWindow*>().front();
    EXPECT_TRUE(safety->isVisible());
    EXPECT_EQ(safety->windowTitle(), QStringLiteral("Clearvane Safety Center"));

    auto* tabs = safety->findChild<QTabWidget*>(QStringLiteral("safety_tabs"));
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    // The third title depends on the platform, so the expected list is built at run time.
    EXPECT_EQ(titles,
              (QStringList{"Protected files", "Review flow", is_windows() ? "Recycle Bin" : "Trash",
                           "Long paths", "Risk labels"}));
    // The long-path page quotes the scanner's thresholds.
    EXPECT_EQ(safety->findChild<QLabel*>(QStringLiteral("safety_point_3_0"))->text(),
              QStringLiteral("Clearvane flags paths at 240+ observed characters."));
    // The numbers in the label names count from zero: 3_1 is the second point on the fourth page,
    // "Long paths". Only the start of the text is compared, so the wording after the 248+ limit
    // may change freely.
    EXPECT_TRUE(safety->findChild<QLabel*>(QStringLiteral("safety_point_3_1"))
                    ->text()
                    .startsWith(QStringLiteral("Clearvane blocks Recycle Bin moves at 248+ ")));
}

}  // namespace
}  // namespace clearvane::testing
