/*
 * Drives the cleanup dialogs one at a time without a main window: the preview where items are
 * approved, the progress window during the run and the summary after it. The preview tests work on
 * real folders in temporary trees, because the dialog checks the paths on disk again; the other
 * two dialogs are fed plain numbers and strings. Messages and questions from the preview and the
 * progress window go to ScriptedDialogs, which hands out prepared answers and records the texts,
 * so no test waits for a user. qt_app() has to run before a test builds its first widget, either
 * directly or through a fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "platform/os.hpp"
#include "support/cleanup_test_support.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/cleanup_progress_dialog.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::CleanupCompleteDialog;
using ui::CleanupPreviewDialog;
using ui::CleanupProgressDialog;

// The part after the blank line is the reason given by the safety check; the detail text repeats
// it after "Blocked: ".
const QString BLOCKED_WARNING = QStringLiteral(
    "This item is blocked and cannot be selected:\n\nRefused: target is now a symlink or "
    "junction.");

// Three candidates; the middle one was replaced by a link after the scan.
struct PreviewFixture {
    // The order matters: the candidates are made while all three folders are real, then the middle
    // one is swapped for a link, and the dialog comes last, so that it meets the changed tree.
    PreviewFixture() {
        qt_app();
        items = {dist_item(work, "a"), dist_item(work, "linked"), dist_item(work, "c")};
        std::filesystem::remove_all(work.path("linked/dist"));
        work.dir("elsewhere");
        work.symlink(work.path("elsewhere").string(), "linked/dist");
        dialog = std::make_unique<CleanupPreviewDialog>(nullptr, dialogs, items, work.root());
        dialog->show();
        table = dialog->findChild<QTableView*>(QStringLiteral("preview_table"));
    }

    // Reads the text a cell displays. In these tests column 0 is the Use mark, column 1 the result
    // of the safety check and column 6 the path.
    QString cell(int row, int column) const {
        return table->model()->index(row, column).data().toString();
    }
    // Sends a real mouse click to the middle of a cell, because the column that was hit decides
    // between toggling and selecting. visualRect() is in viewport coordinates, so the event goes
    // to the viewport and not to the table.
    void click(int row, int column) const {
        const QRect rect = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    TempTree home;
    // Needs the home folder declared above it, since members are built in the order of their
    // declaration.
    ScopedHome home_env{home.root()};
    TempTree work;
    ScriptedDialogs dialogs;
    std::vector<CleanupItem> items;
    // Declared after the scripted dialogs, the items and the trees, so it is destroyed before
    // them.
    std::unique_ptr<CleanupPreviewDialog> dialog;
    // Not owned: the table is a child of the dialog and goes with it.
    QTableView* table = nullptr;
};

// Takes one dialog through selecting, toggling, an empty approval and a real one. The marks carry
// over from step to step, so the steps cannot be reordered freely.
TEST(CleanupPreviewDialog, RowsShowTheGateAndOnlyTheUseCellToggles) {
    if (running_under_wine()) GTEST_SKIP() << WINE_MAKES_NO_LINKS;
    PreviewFixture f;
    EXPECT_EQ(f.dialog->windowTitle(), QStringLiteral("Clearvane Cleanup Preview"));
    ASSERT_EQ(f.table->model()->rowCount(), 3);
    // U+2611 is the checked box and U+2610 the empty one.
    EXPECT_EQ(f.cell(0, 0), QStringLiteral("\u2611"));
    EXPECT_EQ(f.cell(0, 1), QStringLiteral("Ready"));
    EXPECT_EQ(f.cell(1, 0), QStringLiteral("\u2610"));
    EXPECT_EQ(f.cell(1, 1), QStringLiteral("Blocked"));
    EXPECT_EQ(f.cell(2, 6), QString::fromStdString(f.items[2].path)) << "full path, not shortened";
    // The blocked item is counted apart: it is missing from the checked items, and 30 B is the sum
    // of the two ready ones.
    EXPECT_EQ(f.dialog->summary_text(),
              QStringLiteral("Dry-run result: 2 checked item(s), 30 B selected \u2022 1 blocked "
                             "by safety checks"));
    EXPECT_EQ(f.dialog->detail_text(), QStringLiteral("Select a row to see the validation note."));

    // A click on the blocked row's Use cell warns and changes nothing.
    f.click(1, 0);
    ASSERT_EQ(f.dialogs.warnings.size(), 1u);
    EXPECT_EQ(f.dialogs.warnings[0], BLOCKED_WARNING);
    EXPECT_EQ(f.cell(1, 0), QStringLiteral("\u2610"));
    // The refused click still selects the row, so the reason can be read below the table as well.
    EXPECT_TRUE(f.dialog->detail_text().startsWith(
        QStringLiteral("Blocked: Refused: target is now a symlink or junction.\n")));

    // Other columns only select; the Use cell and Space toggle.
    f.click(0, 3);
    EXPECT_EQ(f.cell(0, 0), QStringLiteral("\u2611"));
    EXPECT_TRUE(f.dialog->detail_text().startsWith(
        QStringLiteral("Ready to move to ") +
        QString::fromLatin1(is_windows() ? "Recycle Bin" : "Trash") +
        QStringLiteral(": Validated.\n")));
    f.click(0, 0);
    EXPECT_EQ(f.cell(0, 0), QStringLiteral("\u2610"));
    f.table->setFocus();
    // Space acts on the current row, which the last click left at row 0. The table needs the focus
    // to get the key.
    press_key(f.table, Qt::Key_Space);
    EXPECT_EQ(f.cell(0, 0), QStringLiteral("\u2611"));
    // Still the one warning from the blocked row; toggling a ready row gives none.
    EXPECT_EQ(f.dialogs.warnings.size(), 1u);

    QTest::mouseClick(f.dialog->findChild<QPushButton*>("preview_deselect_button"), Qt::LeftButton);
    EXPECT_TRUE(f.dialog->summary_text().startsWith(
        QStringLiteral("Dry-run result: 0 checked item(s), 0 B selected")));
    // Approving with nothing checked is answered with a message and leaves the dialog open and
    // unconfirmed.
    QTest::mouseClick(f.dialog->findChild<QPushButton*>("preview_approve_button"), Qt::LeftButton);
    ASSERT_EQ(f.dialogs.infos.size(), 1u);
    EXPECT_EQ(f.dialogs.infos[0], QStringLiteral("No valid checked items are selected."));
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_FALSE(f.dialog->confirmed());

    QTest::mouseClick(f.dialog->findChild<QPushButton*>("preview_select_valid_button"),
                      Qt::LeftButton);
    // Selecting all valid rows has to pass over the blocked one.
    EXPECT_EQ(f.cell(1, 0), QStringLiteral("\u2610"));
    QTest::mouseClick(f.dialog->findChild<QPushButton*>("preview_approve_button"), Qt::LeftButton);
    EXPECT_TRUE(f.dialog->confirmed());
    EXPECT_FALSE(f.dialog->isVisible());
    ASSERT_EQ(f.dialog->result_items().size(), 2u);
    // The blocked middle row is left out, so the second result is the third candidate.
    EXPECT_EQ(f.dialog->result_items()[1].path, f.items[2].path);
}

TEST(CleanupPreviewDialog, ClosingTheWindowIsCancelAndRestoresEveryMark) {
    if (running_under_wine()) GTEST_SKIP() << WINE_MAKES_NO_LINKS;
    PreviewFixture f;
    // Clearing the marks first gives the cancel something to restore; otherwise untouched marks
    // would pass as well.
    f.dialog->deselect_all();
    f.dialog->close();
    EXPECT_FALSE(f.dialog->confirmed());
    EXPECT_TRUE(f.dialog->result_items().empty());
    // This includes the blocked row, whose box was shown empty: its item also gets back the mark
    // it came with.
    for (const auto& row : f.dialog->session().rows()) EXPECT_TRUE(row.item.selected);
}

TEST(CleanupPreviewDialog, ALargeCleanupAsksFirstAndNoKeepsThePreviewOpen) {
    qt_app();
    TempTree home;
    ScopedHome home_env(home.root());
    TempTree work;
    std::vector<CleanupItem> items;
    for (int i = 0; i < 60; ++i) items.push_back(dist_item(work, "p" + std::to_string(i)));
    ScriptedDialogs dialogs;
    // The answers are used in order: the first approval gets "No", the second "Yes".
    dialogs.answers = {false, true};
    CleanupPreviewDialog dialog(nullptr, dialogs, items, work.root());
    dialog.show();
    // Unchecks one of the 60 items. The remaining 59 are still enough to bring up the question,
    // and the unchecked row shows later whether the marks were kept.
    dialog.toggle_row(5);

    dialog.approve();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].startsWith(
        QStringLiteral("Clearvane is about to move 59 approved cleanup item(s)")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.confirmed());
    // "No" goes back to the preview and is not a cancel, so the row unchecked by the user stays
    // unchecked.
    EXPECT_FALSE(dialog.session().rows()[5].item.selected);
    EXPECT_EQ(dialog.session().approved_items().size(), 59u);

    dialog.approve();
    EXPECT_TRUE(dialog.confirmed());
    EXPECT_EQ(dialog.result_items().size(), 59u);
}

// Creates the application before a test builds its dialog. Tests declare the fixture first, so the
// scripted dialogs outlive the dialog that uses them.
struct ProgressFixture {
    ProgressFixture() { qt_app(); }
    ScriptedDialogs dialogs;
};

TEST(CleanupProgressDialog, StepsAreClampedAndLongPathsShortened) {
    ProgressFixture f;
    CleanupProgressDialog dialog(nullptr, f.dialogs, 12, 2048);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Clearvane cleanup in progress"));
    EXPECT_EQ(dialog.status_text(),
              QStringLiteral("Preparing cleanup for 12 approved top-level item(s), 2.00 KB total. "
                             "Large folders or many items can take a while."));
    EXPECT_EQ(dialog.count_text(), QStringLiteral("0 of 12 item(s) processed"));

    // 300 characters in all. The shortened form keeps the first 74 and the last 75 around one
    // ellipsis, which makes 150.
    const QString path = QStringLiteral("/") + QString(299, QLatin1Char('x'));
    // A total of zero does not replace the 12 known from the constructor.
    dialog.update_progress(0, 0, path);
    EXPECT_EQ(dialog.count_text(), QStringLiteral("0 of 12 item(s) processed"));
    EXPECT_EQ(dialog.bar_maximum(), 12);
    EXPECT_EQ(dialog.detail_text(), QStringLiteral("Current item: ") + path.left(74) +
                                        QStringLiteral("\u2026") + path.right(75));

    // A new total of 5 takes the place of 12, and 7 is cut down to it. The empty path and stage
    // fall back to "preparing..." and "Moving".
    dialog.update_progress(7, 5, QString(), QString());
    EXPECT_EQ(dialog.count_text(), QStringLiteral("5 of 5 item(s) processed"));
    EXPECT_EQ(dialog.status_text(), QStringLiteral("Moving: 5 of 5 item(s)..."));
    EXPECT_EQ(dialog.detail_text(), QStringLiteral("Current item: preparing..."));
    EXPECT_EQ(dialog.bar_value(), 5);
    EXPECT_EQ(dialog.bar_maximum(), 5);

    // A negative count becomes 0, large numbers get a thousands separator, and a text this short
    // is shown uncut.
    dialog.update_progress(-3, 2500, QStringLiteral("Batch 2 of 3 (40 top-level target(s))"),
                           QStringLiteral("Stage 2/2: moving batch to Recycle Bin"));
    EXPECT_EQ(dialog.count_text(), QStringLiteral("0 of 2,500 item(s) processed"));
    EXPECT_EQ(dialog.status_text(),
              QStringLiteral("Stage 2/2: moving batch to Recycle Bin: 0 of 2,500 item(s)..."));
    EXPECT_EQ(dialog.detail_text(),
              QStringLiteral("Current item: Batch 2 of 3 (40 top-level target(s))"));
}

TEST(CleanupProgressDialog, TheUserCannotCloseItButTheRunCan) {
    ProgressFixture f;
    CleanupProgressDialog dialog(nullptr, f.dialogs, 3, 0);
    ASSERT_TRUE(wait_until([&] { return dialog.isVisible(); }));  // shown a moment later
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(dialog.close());
    // QDialog answers Escape by calling reject(), a different way out than close(), so it has to
    // be refused separately.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // One message for each of the two attempts.
    ASSERT_EQ(f.dialogs.infos.size(), 2u);
    EXPECT_EQ(f.dialogs.infos[0],
              QStringLiteral("Cleanup is in progress. The progress window will close "
                             "automatically when Clearvane finishes moving approved items."));
    dialog.finish();
    EXPECT_FALSE(dialog.isVisible());
    // Closing by finish() is the regular end, so the refusal message is not shown a third time.
    EXPECT_EQ(f.dialogs.infos.size(), 2u);
}

TEST(CleanupCompleteDialog, SummaryManifestsAndButtons) {
    qt_app();
    std::vector<std::string> calls;
    ui::CleanupCompleteActions actions;
    actions.open_recycle_bin = [&] { calls.push_back("bin"); };
    actions.open_manifests = [&] { calls.push_back("manifests"); };
    actions.open_activity_log = [&] { calls.push_back("log"); };
    actions.rescan_workspace = [&] { calls.push_back("rescan"); };
    // In order: moved, skipped, blocked, failed and bytes. The bytes are three times 1024 * 1024,
    // shown as 3.00 MB.
    ui::CleanupCompleteCounts counts{1234, 1, 2, 3, 3 * 1024 * 1024};
    // Made with new because the dialog deletes itself when closed. QPointer turns null at that
    // moment, which the test waits for below.
    QPointer<CleanupCompleteDialog> dialog =
        new CleanupCompleteDialog(nullptr, counts, QStringLiteral("/m/cleanup_1.json"),
                                  QStringLiteral("/m/cleanup_1.csv"), actions);
    // The constructor shows the dialog; the test never calls show().
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->summary_text(),
              QStringLiteral("Moved 1,234 item(s) to the Recycle Bin/Trash.\nReclaimable amount "
                             "moved: 3.00 MB.\nSkipped by Windows/user: 1.\nBlocked by Clearvane "
                             "safety checks: 2.\nFailed with no confirmed change: 3."));
    EXPECT_TRUE(dialog->manifest_text().endsWith(
        QStringLiteral("emptied.\nJSON manifest: /m/cleanup_1.json\nCSV manifest: "
                       "/m/cleanup_1.csv")));
    // Each button runs its own action and leaves the summary open. The recorded order would reveal
    // two actions that were mixed up.
    for (const char* name : {"complete_recycle_button", "complete_manifests_button",
                             "complete_activity_button", "complete_rescan_button"}) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"bin", "manifests", "log", "rescan"}));
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>("complete_close_button"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return dialog.isNull(); })) << "deleted once closed";

    // Without manifest paths the text ends after the restore hint, with no empty "JSON manifest"
    // or "CSV manifest" lines.
    CleanupCompleteDialog without(nullptr, counts, QString(), QString(), {});
    EXPECT_EQ(without.manifest_text(),
              QStringLiteral("Items remain restorable through the operating system Recycle "
                             "Bin/Trash until that location is emptied."));
    // This dialog lives on the stack, so Qt must not delete it when it closes.
    without.setAttribute(Qt::WA_DeleteOnClose, false);
}

// The freed line arrives after the window has been sized; every line must still show whole.
TEST(CleanupCompleteDialog, TheFreedLineNeverSqueezesTheSummary) {
    qt_app();
    ui::CleanupCompleteCounts counts{6, 0, 0, 0, 115405};
    CleanupCompleteDialog dialog(nullptr, counts, QStringLiteral("/m/cleanup_1.json"),
                                 QStringLiteral("/m/cleanup_1.csv"), {});
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.set_freed_text(
        QStringLiteral("Freed about 156.00 KB on disk; the Trash keeps it until it is emptied."));
    // Lets the layout work through the changed label first; the heights read below would otherwise
    // be those from before the new line.
    QApplication::processEvents();
    for (const char* name : {"complete_summary", "complete_freed", "complete_manifests"}) {
        const auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->isVisible()) << name;
        // For a label with wrapped text the needed height depends on its present width; for the
        // others the size hint is enough.
        const int wanted = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                      : label->sizeHint().height();
        EXPECT_GE(label->height(), wanted) << name << " is cut off";
    }
}

}  // namespace
}  // namespace clearvane::testing
