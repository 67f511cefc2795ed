// Every window as assistive tools see it: each text label reads as what it shows, and a
// field's caption is tied to its value as the value's label, not by renaming the value.
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>

#include "cleanup/manifest.hpp"
#include "support/cleanup_test_support.hpp"
#include "ui/about_window.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/cleanup_progress_dialog.hpp"
#include "ui/insights_window.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/safety_window.hpp"
#include "ui/scan_settings_window.hpp"
#include "ui/shortcuts_window.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// What a label shows: its plain text without the "&" that marks a mnemonic.
QString shown_text(const QLabel* label) {
    // QLabel decides in the same way: AutoText is treated as rich when it looks like markup.
    // Reading such a label through a document drops the tags, which a screen reader should not
    // speak.
    QString text = label->text();
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    // Each "&" goes and the character after it stays, so "&File" gives "File" and "Save && Close"
    // gives "Save & Close".
    return text.replace(mnemonic, QStringLiteral("\\1"));
}

// What one walk gathers: the number of labels with text, one message per label that reads wrongly,
// and an indented picture of the tree for the failure output.
struct TreeCheck {
    int labels = 0;
    std::vector<std::string> faults;
    std::string dump;
};

// Walks the accessible tree below `node`, writing one line per element to the dump.
void walk(QAccessibleInterface* node, int depth, TreeCheck& check) {
    // A child may have no interface, so null is a normal end of a branch. The depth limit stops a
    // tree that leads back into itself.
    if (node == nullptr || depth > 40) return;
    const QString name = node->text(QAccessible::Name);
    // Each level indents by two spaces, and the role is written as its number: a node at depth 3
    // starts after six spaces.
    check.dump += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                  std::to_string(static_cast<int>(node->role())) + " \"" + name.toStdString() +
                  "\"\n";
    // Elements with no QObject behind them, and those that are not labels, give null here; they
    // appear in the dump but are not checked.
    if (auto* label = qobject_cast<QLabel*>(node->object())) {
        const QString shown = shown_text(label);
        // A label without text, such as one that holds a picture, has nothing to compare and does
        // not count.
        if (!shown.isEmpty()) {
            ++check.labels;
            if (name != shown) {
                check.faults.push_back(label->objectName().toStdString() + " shows \"" +
                                       shown.toStdString() + "\" but reads \"" +
                                       name.toStdString() + "\"");
            }
        }
    }
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1, check);
}

TreeCheck check_window(QWidget* window) {
    TreeCheck check;
    // Without an interface for the window the walk ends at once and labels stays 0, which the
    // caller's minimum turns into a failure.
    walk(QAccessible::queryAccessibleInterface(window), 0, check);
    return check;
}

// A cleanup run of two moved folders in the window's manifests folder.
fs::path write_run(WindowFixture& f) {
    // The results are filled in by hand rather than by a cleanup, since the restore window needs
    // just a manifest to open.
    std::vector<CleanupResult> results;
    for (const char* name : {"a", "b"}) {
        CleanupResult result;
        result.item = dist_item(f.work, name);
        result.ok = true;
        result.status = CleanupStatus::moved;
        result.cleanup_mode = CleanupMode::detailed;
        results.push_back(result);
    }
    return write_cleanup_manifest_in(f.data_dir() / "manifests", results, f.work.root()).json;
}

TEST(Accessibility, EveryLabelOfEveryWindowReadsAsWhatItShows) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    std::vector<CleanupItem> items = {dist_item(f.work, "a"), dist_item(f.work, "b")};

    // Opening is a function so that each window is made when its turn comes, not while the table
    // is built. The functions refer to f, w and items, which must outlive the table.
    struct Case {
        const char* window;
        std::function<QWidget*()> open;
    };
    const std::vector<Case> cases = {
        {"main window", [&]() -> QWidget* { return &w; }},
        {"scan settings",
         [&]() -> QWidget* {
             // The window is opened through its menu action, as a user would, and then looked up
             // by type among the main window's children. If the action opened nothing, findChild
             // gives null and the assertion in the loop names the case.
             w.action("scan_settings_action")->trigger();
             return w.findChild<ui::ScanSettingsWindow*>();
         }},
        {"scan analysis",
         [&]() -> QWidget* {
             w.action("insights_action")->trigger();
             return w.findChild<ui::InsightsWindow*>();
         }},
        {"activity log",
         [&]() -> QWidget* {
             w.action("activity_log_action")->trigger();
             return w.findChild<ui::ActivityLogWindow*>();
         }},
        {"safety center",
         [&]() -> QWidget* {
             w.action("safety_action")->trigger();
             return w.findChild<ui::SafetyWindow*>();
         }},
        {"about",
         [&]() -> QWidget* {
             w.action("about_action")->trigger();
             return w.findChild<ui::AboutWindow*>();
         }},
        {"keyboard shortcuts",
         [&]() -> QWidget* {
             w.action("shortcuts_action")->trigger();
             return w.findChild<ui::ShortcutsWindow*>();
         }},
        {"restore",
         [&]() -> QWidget* {
             // The manifest is written at this point, so the earlier windows are opened without a
             // recorded run in the folder.
             w.open_restore_window(QString::fromStdString(write_run(f).string()));
             return w.last_restore_dialog();
         }},
        {"cleanup preview",
         [&]() -> QWidget* {
             return new ui::CleanupPreviewDialog(&w, *f.dialogs, items, f.work.root());
         }},
        {"cleanup progress",
         [&]() -> QWidget* { return new ui::CleanupProgressDialog(&w, *f.dialogs, 2, 30); }},
        {"cleanup summary",
         [&]() -> QWidget* {
             ui::CleanupCompleteCounts counts;
             // One moved and one failed item, so that both counts are above zero in the summary.
             counts.moved = 1;
             counts.failed = 1;
             return new ui::CleanupCompleteDialog(&w, counts, QStringLiteral("/m/a.json"),
                                                  QStringLiteral("/m/a.csv"), {});
         }},
    };
    // The cases share one main window and nothing here closes a window after its check, so a later
    // case runs with the earlier ones still around.
    for (const Case& c : cases) {
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr) << c.window;
        const TreeCheck check = check_window(window);
        // A tree with no labels would have no faults either; the minimum of two keeps an empty
        // window from passing.
        EXPECT_GE(check.labels, 2) << c.window << "\n" << check.dump;
        if (qEnvironmentVariableIsSet("CLEARVANE_PRINT_ACCESSIBLE_TREES")) {
            std::cout << c.window << ":\n" << check.dump;
        }
        // ADD_FAILURE lets the test go on, so one run lists the faults of all the windows, while a
        // window that does not open ends it.
        for (const std::string& fault : check.faults) ADD_FAILURE() << c.window << ": " << fault;
        // The tree is printed once per window with faults, after its messages, to show where the
        // labels sit.
        if (!check.faults.empty()) std::cerr << c.window << ":\n" << check.dump;
    }
}

}  // namespace
}  // namespace clearvane::testing
