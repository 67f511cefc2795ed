// The cleanup as the user runs it from the main window: preview, run, summary.
#include <gtest/gtest.h>

#include <chrono>

#include <QAction>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "platform/os.hpp"
#include "restore/restore.hpp"
#include "support/cleanup_test_support.hpp"
#include "ui/activity_log_model.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/cleanup_progress_dialog.hpp"
#include "ui/results_model.hpp"
#include "ui_core/cleanup_controller.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using ui::CleanupPreviewDialog;
using ui::ClearvaneApp;

// A window whose table holds the given candidates of f.work, all marked, as after a scan.
struct RunFixture {
    // Goes the way a user would: it makes the folders, opens the window, puts in a scan that
    // returns the prepared items, starts it by the menu action and waits for the result.
    // Afterwards it marks all items and installs the fake transfer, which has to be in place
    // before a test starts a cleanup.
    explicit RunFixture(const std::vector<std::string>& projects) {
        std::vector<CleanupItem> items;
        for (const auto& name : projects) items.push_back(dist_item(f.work, name));
        ClearvaneApp& w = f.open_window();
        // The items are captured by value, because the scan session keeps the function after this
        // constructor and its local list are gone.
        w.scan_session().set_scan_function([items](auto&&...) { return items; });
        f.find<QLineEdit>("scan_root_entry")
            ->setText(QString::fromStdString(f.work.root().string()));
        w.action("scan_action")->trigger();
        // EXPECT and not ASSERT, because the fatal checks of GoogleTest return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(
            wait_until([&] { return !w.scan_running() && w.all_items().size() == items.size(); }));
        for (CleanupItem& item : w.all_items()) item.selected = true;
        // The marks were set on the items directly, so the window is told to go through its list
        // again.
        w.apply_filter();
        // Uses a folder in the temporary home as the bin. The pointer is shared with the
        // controller, so a test can hold, release or question the transfer while the run uses it.
        transfer = std::make_shared<FakeTransfer>(f.home.path("bin"));
        w.cleanup_controller()->set_transfer(transfer);
    }

    ClearvaneApp& window() { return *f.window; }
    // Prepares the answer to the next modal dialog and has to be called before the cleanup is
    // triggered. The cast takes for granted that the modal dialog is the preview, so this suits
    // only tests that open no other kind.
    void approve_preview() {
        f.dialogs->on_modal = [](QDialog& dialog) {
            static_cast<CleanupPreviewDialog&>(dialog).approve();
        };
    }
    // Both parts are needed: before a run starts nothing is running either, and only the summary
    // tells that a run came to its end.
    bool finished() {
        return !window().cleanup_running() && window().last_cleanup_complete_dialog() != nullptr;
    }
    // Reads the marks from the main window's own items, in list order, and not from the preview's
    // copies.
    std::vector<std::string> marked_paths() {
        std::vector<std::string> paths;
        for (const auto& item : window().all_items()) {
            if (item.selected) paths.push_back(item.path);
        }
        return paths;
    }
    // Builds the path as text from the root of the work tree, because the tests compare it with
    // the path strings of the items.
    std::string path_of(const std::string& project) const {
        return (f.work.root() / project / "dist").string();
    }

    WindowFixture f;
    std::shared_ptr<FakeTransfer> transfer;
};

// Uses one candidate for each outcome and a second one that is moved, then checks the window while
// the run is held and again after its end.
TEST(CleanupRun, MovedRowsLeaveTheTableAndTheRestStayMarked) {
    if (running_under_wine()) GTEST_SKIP() << WINE_MAKES_NO_LINKS;
    RunFixture r({"moved_a", "declined", "linked", "refused", "moved_b"});
    // "linked" is replaced by a link after the scan: blocked in the preview.
    fs::remove_all(r.f.work.path("linked/dist"));
    r.f.work.dir("outside");
    r.f.work.symlink(r.f.work.path("outside").string(), "linked/dist");
    // A declined item ends as skipped and a refused one as failed. Both stay on disk and in the
    // table.
    r.transfer->decline = {"declined"};
    r.transfer->refuse = {"refused"};
    // Makes the run stop at its first move, so the state in between can be checked without a race.
    // It must be set before the cleanup is triggered.
    r.transfer->hold();
    r.approve_preview();
    ClearvaneApp& w = r.window();

    // The preview is approved inside this call by the prepared answer, so the run is already under
    // way on the next line.
    w.action("cleanup_action")->trigger();
    EXPECT_EQ(r.f.dialogs->modal_dialogs, std::vector<QString>{"cleanup_preview_dialog"});
    ASSERT_TRUE(w.cleanup_running());
    EXPECT_FALSE(r.f.find<QPushButton>("scan_button")->isEnabled());
    EXPECT_FALSE(r.f.find<QPushButton>("cleanup_button")->isEnabled());
    // A maximum of 0 makes a QProgressBar show a busy indicator without a percentage; the end of
    // the run sets it to 1.
    EXPECT_EQ(r.f.find<QProgressBar>("progress")->maximum(), 0);
    ASSERT_NE(w.cleanup_progress_dialog(), nullptr);
    // The blocked item lost its mark at the approval; the others keep theirs.
    EXPECT_EQ(r.marked_paths(),
              (std::vector<std::string>{r.path_of("moved_a"), r.path_of("declined"),
                                        r.path_of("refused"), r.path_of("moved_b")}));

    // The first move waits; its progress step is shown meanwhile.
    ASSERT_TRUE(wait_until([&] {
        // The total is 4 and not 5, because the blocked item was never handed to the run.
        return status_text(w) == QStringLiteral("Stage 2/2: moving target to ") +
                                     QString::fromLatin1(is_windows() ? "Recycle Bin" : "Trash") +
                                     QStringLiteral(": 1 of 4...");
    })) << status_text(w).toStdString();
    // The step is posted just before the move, so the worker may reach the move a moment later.
    EXPECT_TRUE(wait_until([&] { return r.transfer->someone_waiting(); }));
    EXPECT_TRUE(
        w.cleanup_progress_dialog()->detail_text().endsWith(QStringLiteral("moved_a/dist")));
    // Selecting more rows during the run must not bring the preview back.
    w.action("select_all_action")->trigger();
    EXPECT_FALSE(r.f.find<QPushButton>("cleanup_button")->isEnabled());
    // The action is triggered as well, because it could start a cleanup without the disabled
    // button. The count of modal dialogs staying at 1 shows that no second preview came up.
    w.action("cleanup_action")->trigger();
    EXPECT_EQ(r.f.dialogs->modal_dialogs.size(), 1u);

    r.transfer->release();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    // The main window lets go of its progress window when the run ends, which also makes room for
    // the next run.
    EXPECT_EQ(w.cleanup_progress_dialog(), nullptr);
    EXPECT_TRUE(r.f.find<QPushButton>("scan_button")->isEnabled());
    EXPECT_TRUE(r.f.find<QPushButton>("cleanup_button")->isEnabled());
    EXPECT_EQ(r.f.find<QProgressBar>("progress")->maximum(), 1);
    // Two of the four items were moved. It says 0 blocked although "linked" was blocked, since
    // these numbers cover only what the run itself was given.
    EXPECT_EQ(status_text(w), QStringLiteral("Cleanup complete. Moved 2 item(s), 30 B, to ") +
                                  QString::fromLatin1(is_windows() ? "Recycle Bin" : "Trash") +
                                  QStringLiteral(". 1 skipped, "
                                                 "0 blocked, 1 failed."));
    std::vector<std::string> left;
    for (const auto& item : w.all_items()) left.push_back(item.path);
    // Only the moved rows are gone; the blocked one stays in its old place between the other two.
    EXPECT_EQ(left, (std::vector<std::string>{r.path_of("declined"), r.path_of("linked"),
                                              r.path_of("refused")}));
    EXPECT_FALSE(fs::exists(r.path_of("moved_a")));
    // Looks at a file inside the folder, so an emptied folder left behind would not pass.
    EXPECT_TRUE(fs::exists(r.f.work.path("declined/dist/main.js")));

    const QString summary = w.last_cleanup_complete_dialog()->summary_text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Moved 2 item(s) to the Recycle Bin/Trash.")));
    EXPECT_TRUE(w.last_cleanup_complete_dialog()->manifest_text().contains(
        QStringLiteral("\nJSON manifest: ")));
    ASSERT_EQ(r.f.dialogs->warnings.size(), 1u);
    // Each line gives the outcome, the path and the note. Comparing the end of the text also shows
    // that the blocked item is not listed after the failed one.
    EXPECT_TRUE(r.f.dialogs->warnings[0].endsWith(
        QStringLiteral(":\n\n\u2022 skipped: ") + QString::fromStdString(r.path_of("declined")) +
        QStringLiteral(": Skipped. ") + QString::fromStdString(FAKE_ABORT_NOTE) +
        QStringLiteral("\n\u2022 failed: ") + QString::fromStdString(r.path_of("refused")) +
        QStringLiteral(": ") + QString::fromStdString(FAKE_FAILURE_NOTE)))
        << r.f.dialogs->warnings[0].toStdString();

    const std::string log = r.f.read_data_file("logs/clearvane_events.jsonl");
    const auto preview_at = log.find("\"event_type\": \"cleanup_preview\"");
    // The closing quote belongs to the search: without it the text would also match
    // "cleanup_preview" and "cleanup_item".
    const auto cleanup_at = log.find("\"event_type\": \"cleanup\",");
    ASSERT_NE(preview_at, std::string::npos);
    ASSERT_NE(cleanup_at, std::string::npos);
    EXPECT_LT(preview_at, cleanup_at);
    // The preview event counts the approved items, so the blocked fifth one is left out.
    EXPECT_NE(log.find("\"selected_count\": 4"), std::string::npos);
}

// A box asked for over the progress window (its close button) can still be open when the run
// ends. The window must outlive the box that belongs to it, and the summary and the warning
// about what was not moved must come all the same.
TEST(CleanupRun, TheRunEndsWhileTheCloseRefusalIsOpen) {
    RunFixture r({"moved", "declined"});
    // One item has to stay behind, or there would be no warning to check after the run.
    r.transfer->decline = {"declined"};
    r.transfer->hold();
    r.approve_preview();
    ClearvaneApp& w = r.window();
    w.action("cleanup_action")->trigger();
    // The window is deleted during this test. QPointer becomes null then, where a plain pointer
    // would be left dangling.
    QPointer<ui::CleanupProgressDialog> progress = w.cleanup_progress_dialog();
    ASSERT_FALSE(progress.isNull());

    bool summary_under_box = false;
    // Called when the progress window reports that it cannot be closed. The box opened here keeps
    // that call from returning until the run has ended, which is the situation under test.
    r.f.dialogs->on_info = [&](QWidget* parent) {
        // What a message box does: a modal child of its parent, with an event loop of its own.
        QDialog box(parent);
        box.setModal(true);
        QTimer poll;
        // Ends the box after ten seconds even if the run never finishes, so a failure shows up as
        // a failed check and not as a hanging test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            // Notes whether the run and its summary were done while the box was still open; a box
            // closed by the deadline leaves this false.
            summary_under_box = r.finished();
            if (summary_under_box || std::chrono::steady_clock::now() > deadline) box.accept();
        });
        poll.start(10);
        // Released only here, so the run cannot end before the box is about to open.
        r.transfer->release();  // the run goes on while the user reads the box
        box.exec();
    };
    // The close request arrives through the main event loop, as the window system sends it.
    QEventLoop main_loop;
    // Runs once main_loop has started. close() does not return before the box is gone, so the loop
    // is left only after the whole nested sequence.
    QTimer::singleShot(0, progress.data(), [&] {
        progress->close();
        main_loop.quit();
    });
    // A fallback that is longer than the ten seconds of the box, so it does not cut in before the
    // box has given up.
    QTimer::singleShot(15000, &main_loop, &QEventLoop::quit);
    main_loop.exec();

    EXPECT_TRUE(summary_under_box);
    ASSERT_EQ(r.f.dialogs->infos.size(), 1u);
    EXPECT_TRUE(r.f.dialogs->infos[0].startsWith(QStringLiteral("Cleanup is in progress.")));
    ASSERT_NE(w.last_cleanup_complete_dialog(), nullptr);
    EXPECT_TRUE(w.last_cleanup_complete_dialog()->isVisible());
    ASSERT_EQ(r.f.dialogs->warnings.size(), 1u);
    EXPECT_TRUE(r.f.dialogs->warnings[0].contains(QString::fromStdString(r.path_of("declined"))));
    // "moved" has left the list although the run ended beneath an open box.
    EXPECT_EQ(w.all_items().size(), 1u);
    // Once the box has returned, the finished progress window goes away.
    EXPECT_TRUE(wait_until([&] {
        // deleteLater() takes effect when control returns to an event loop. The test's own loop
        // has ended by now, so the pending deletions are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return progress.isNull();
    }));
}

TEST(CleanupRun, CancelInThePreviewChangesNothing) {
    RunFixture r({"a", "b"});
    r.f.dialogs->on_modal = [](QDialog& dialog) {
        auto& preview = static_cast<CleanupPreviewDialog&>(dialog);
        // The marks are cleared before the cancel, so the two marks found afterwards show that
        // nothing done in the preview reached the main window.
        preview.deselect_all();
        preview.reject();
    };
    r.window().action("cleanup_action")->trigger();
    EXPECT_FALSE(r.window().cleanup_running());
    EXPECT_EQ(r.marked_paths().size(), 2u);
    EXPECT_EQ(status_text(r.window()),
              QStringLiteral("Cleanup cancelled during dry-run preview. No files were changed."));
    // A cancelled preview leaves no event in the log either.
    EXPECT_EQ(r.f.read_data_file("logs/clearvane_events.jsonl").find("cleanup_preview"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(r.path_of("a")));
}

TEST(CleanupRun, UncheckedRowsStayUncheckedAfterTheApproval) {
    RunFixture r({"a", "b", "c", "d", "e"});
    r.f.dialogs->on_modal = [](QDialog& dialog) {
        auto& preview = static_cast<CleanupPreviewDialog&>(dialog);
        // Unchecks "b" and "d", so only rows 0, 2 and 4 are approved.
        preview.toggle_row(1);
        preview.toggle_row(3);
        preview.approve();
    };
    r.window().action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    // The fake transfer lists what it moved in order, which shows that the run keeps the order of
    // the table.
    EXPECT_EQ(r.transfer->moved(),
              (std::vector<fs::path>{r.path_of("a"), r.path_of("c"), r.path_of("e")}));
    EXPECT_EQ(r.window().all_items().size(), 2u);
    // Approving carries the preview's marks over to the main window, unlike a cancel. With no mark
    // left, the cleanup button is disabled.
    EXPECT_TRUE(r.marked_paths().empty());
    EXPECT_FALSE(r.f.find<QPushButton>("cleanup_button")->isEnabled());
}

TEST(CleanupRun, NothingSelectedAsksForASelection) {
    RunFixture r({"a"});
    // Takes away the marks the fixture has set on all items.
    r.f.find<QPushButton>("clear_selection_button")->click();
    r.window().action("cleanup_action")->trigger();
    // The check comes before the preview: with nothing marked, no dialog is opened and only a
    // message appears.
    EXPECT_TRUE(r.f.dialogs->modal_dialogs.empty());
    ASSERT_EQ(r.f.dialogs->infos.size(), 1u);
    EXPECT_EQ(r.f.dialogs->infos[0], QStringLiteral("Select at least one item first."));
}

TEST(CleanupRun, FifteenItemsNotMovedListTwelveAndCountTheRest) {
    std::vector<std::string> names;
    for (int i = 0; i < 15; ++i) names.push_back("n" + std::to_string(i));
    RunFixture r(names);
    // Every item is declined, so all 15 belong in the warning.
    for (const auto& name : names) r.transfer->decline.insert(name);
    r.approve_preview();
    r.window().action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    ASSERT_EQ(r.f.dialogs->warnings.size(), 1u);
    // The list follows the last blank line of the message, so splitting there drops the
    // introduction.
    const QStringList lines =
        r.f.dialogs->warnings[0].split(QStringLiteral("\n\n")).last().split(QLatin1Char('\n'));
    // Twelve items and one closing line: indexes 0 to 11 are items, and index 12 counts the other
    // three.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(lines[11].startsWith(QStringLiteral("\u2022 skipped: ")));
    EXPECT_EQ(lines[12], QStringLiteral("...and 3 more."));
    EXPECT_EQ(r.marked_paths().size(), 15u) << "skipped items stay in the table, still marked";
}

TEST(CleanupRun, AManifestFailureIsLoggedAndTheSummaryHasNoManifestLines) {
    RunFixture r({"a"});
    // A file where the manifests folder belongs.
    fs::remove_all(r.f.data_dir() / "manifests");
    fs::create_directories(r.f.data_dir());
    r.f.home.file_with(DATA_FOLDER_IN_HOME + "/manifests", "not a folder");
    r.approve_preview();
    r.window().action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    // With no manifest written, the summary gets empty paths and shows only the restore hint.
    EXPECT_EQ(r.window().last_cleanup_complete_dialog()->manifest_text(),
              QStringLiteral("Items remain restorable through the operating system Recycle "
                             "Bin/Trash until that location is emptied."));
    const std::string log = r.f.read_data_file("logs/clearvane_events.jsonl");
    EXPECT_NE(log.find("\"event_type\": \"manifest_error\""), std::string::npos);
    // The cleanup event is still written, with both manifest paths empty.
    EXPECT_NE(log.find("\"manifest_json\": \"\", \"manifest_csv\": \"\""), std::string::npos);
    // The item was moved all the same, so its row leaves the table even though no record of the
    // run could be saved.
    EXPECT_TRUE(r.window().all_items().empty());
}

TEST(CleanupRun, AScanDuringTheRunGetsTheRunsResultsAndTheSummaryRescans) {
    RunFixture r({"a", "b"});
    ClearvaneApp& w = r.window();
    // Keeps "a" from being moved until the second scan has filled the table.
    r.transfer->hold();
    r.approve_preview();
    w.action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.transfer->someone_waiting(); }));

    // A scan started from the keyboard meanwhile finds "a" again and a new candidate.
    const std::vector<CleanupItem> rescanned = {make_item(r.path_of("a"), REVIEW_RISK, 15),
                                                make_item(r.path_of("new"), REVIEW_RISK, 99)};
    w.scan_session().set_scan_function([rescanned](auto&&...) { return rescanned; });
    // The scan button is disabled during a run, but the action still works, as it does for a
    // keyboard shortcut.
    w.action("scan_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return !w.scan_running() && w.all_items().size() == 2u; }));
    EXPECT_FALSE(r.f.find<QPushButton>("scan_button")->isEnabled()) << "the run still holds it";
    // The end of the scan must not stop the busy indicator, since the cleanup is still going on.
    EXPECT_EQ(r.f.find<QProgressBar>("progress")->maximum(), 0);

    r.transfer->release();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    // "a" was moved by the run, so it leaves the newer list too.
    ASSERT_EQ(w.all_items().size(), 1u);
    // The results are applied by path to the list as it is now. Using row positions from before
    // the scan could remove the wrong item.
    EXPECT_EQ(w.all_items()[0].path, r.path_of("new"));
    EXPECT_TRUE(r.f.find<QPushButton>("scan_button")->isEnabled());

    // "Rescan workspace" runs the scan command, then the summary stays on top.
    w.scan_session().set_scan_function([](auto&&...) { return std::vector<CleanupItem>{}; });
    QTest::mouseClick(w.last_cleanup_complete_dialog()->findChild<QPushButton*>(
                          QStringLiteral("complete_rescan_button")),
                      Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !w.scan_running() && w.all_items().empty(); }));
    EXPECT_TRUE(w.last_cleanup_complete_dialog()->isVisible());
}

// The menu and F5 can scan another folder while a run moves items. The run's record must
// still name the folder its items came from: a restore puts them back below that folder.
TEST(CleanupRun, AScanOfAnotherFolderDuringTheRunLeavesTheRunsFolderInItsManifest) {
    RunFixture r({"a"});
    ClearvaneApp& w = r.window();
    ASSERT_TRUE(w.last_scan_root().has_value());
    // Copied before the second scan, which changes the window's last scan root.
    const std::string run_root = *w.last_scan_root();
    // The run has to be under way and unfinished while the other folder is scanned; otherwise the
    // test would prove nothing.
    r.transfer->hold();
    r.approve_preview();
    w.action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.transfer->someone_waiting(); }));

    const fs::path other = r.f.home.dir("other_workspace");
    r.f.find<QLineEdit>("scan_root_entry")->setText(QString::fromStdString(other.string()));
    w.scan_session().set_scan_function([](auto&&...) { return std::vector<CleanupItem>{}; });
    w.action("scan_action")->trigger();
    // Waits until the window has taken the other folder as its last scan root. Only then could the
    // run pick up the wrong folder when it writes its record.
    ASSERT_TRUE(wait_until(
        [&] { return !w.scan_running() && w.last_scan_root() == std::optional(other.string()); }));

    r.transfer->release();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));
    std::vector<fs::path> manifests;
    for (const auto& entry : fs::directory_iterator(r.f.data_dir() / "manifests")) {
        const std::string name = entry.path().filename().string();
        // Picks out the JSON file by its name and extension, because a run writes a CSV manifest
        // as well.
        if (name.rfind("cleanup_", 0) == 0 && entry.path().extension() == ".json") {
            manifests.push_back(entry.path());
        }
    }
    ASSERT_EQ(manifests.size(), 1u);
    // Read back with the code that a restore uses, so the check covers what a restore would really
    // see.
    const CleanupRunInfo run = load_cleanup_run(manifests[0]);
    // The folder from before the second scan, although the window now names the other one.
    EXPECT_EQ(run.scan_root, run_root);
    ASSERT_EQ(run.moved_records.size(), 1u);
    EXPECT_EQ(run.moved_records[0]["path"], r.path_of("a"));
}

TEST(CleanupRun, TheSummarysActivityLogButtonShowsTheRunNewestFirst) {
    RunFixture r({"first", "second", "declined"});
    // Gives the log one skipped item next to two moved ones, so both kinds of summary can be
    // checked.
    r.transfer->decline = {"declined"};
    r.approve_preview();
    ClearvaneApp& w = r.window();
    w.action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] { return r.finished(); }));

    QTest::mouseClick(w.last_cleanup_complete_dialog()->findChild<QPushButton*>(
                          QStringLiteral("complete_activity_button")),
                      Qt::LeftButton);
    // This test opens a single log window, so findChild cannot return a wrong one.
    auto* log_window = w.findChild<ui::ActivityLogWindow*>();
    ASSERT_NE(log_window, nullptr);
    EXPECT_TRUE(log_window->isVisible());
    EXPECT_EQ(log_window->windowTitle(), QStringLiteral("Clearvane Activity Log"));
    const ui::ActivityLogModel& model = *log_window->model();

    // The run's events, newest first; the scan that filled the table comes last.
    using Column = ui::ActivityLogModel::Column;
    std::vector<QString> kinds;
    for (int row = 0; row < model.rowCount(); ++row)
        kinds.push_back(model.cell_text(row, Column::event));
    // The cleanup event is written last and so comes first. The three item events follow, then the
    // preview and the scan from the fixture.
    EXPECT_EQ(kinds, (std::vector<QString>{"cleanup", "cleanup_item", "cleanup_item",
                                           "cleanup_item", "cleanup_preview", "scan"}));
    // Items in reverse order of writing: the run handled first, second, declined.
    EXPECT_TRUE(model.cell_text(1, Column::summary)
                    .startsWith(QStringLiteral("Skipped; no change made: ")));
    EXPECT_TRUE(model.cell_text(3, Column::summary).startsWith(QStringLiteral("Moved: ")));
    // Goes through fs::path to get the separator of the platform. Only the end is compared, so it
    // does not matter how the summary shortens the front of the path.
    EXPECT_TRUE(model.cell_text(3, Column::summary)
                    .endsWith(QString::fromStdString((fs::path("first") / "dist").string())));
    // The comparison stops before the amount, which this test does not check.
    EXPECT_TRUE(model.cell_text(0, Column::summary)
                    .startsWith(QStringLiteral("Moved 2 item(s), skipped 1, blocked 0, failed 0, "
                                               "reclaimed ")));
    EXPECT_TRUE(model.cell_text(0, Column::summary).endsWith(QStringLiteral(" Manifest saved.")));
    EXPECT_FALSE(model.cell_text(0, Column::time).isEmpty());

    // Nothing is selected at first; selecting the cleanup shows its detail text.
    EXPECT_EQ(log_window->detail_text(), QStringLiteral("No event selected."));
    log_window->table()->selectRow(0);
    const QStringList detail = log_window->detail_text().split(QLatin1Char('\n'));
    // Fatal, because the lines below are read by index.
    ASSERT_GE(detail.size(), 12);
    EXPECT_EQ(detail[0], QStringLiteral("Cleanup result"));
    // Counts from the whole run come first; the moved and skipped items are then listed under
    // headings of their own.
    EXPECT_EQ(detail[2], QStringLiteral("Moved to Recycle Bin/Trash: 2 item(s)"));
    EXPECT_EQ(detail[3], QStringLiteral("Skipped by Windows/user: 1 item(s)"));
    EXPECT_TRUE(detail.contains(QStringLiteral("Moved items:")));
    EXPECT_TRUE(detail.contains(QStringLiteral("Skipped items (no change made by Clearvane):")));
    EXPECT_TRUE(log_window->detail_text().contains(QStringLiteral("\u2022 ") +
                                                   QString::fromStdString(r.path_of("declined")) +
                                                   QStringLiteral(" (")));
    // Row 3 is the event of a single item, which has another kind of detail text than the whole
    // run. Its text ends with the full path, while the summary in the table is only checked for
    // the last two parts.
    log_window->table()->selectRow(3);
    EXPECT_TRUE(log_window->detail_text().startsWith(QStringLiteral("Cleanup target detail\n")));
    EXPECT_TRUE(log_window->detail_text().endsWith(QStringLiteral("Path: ") +
                                                   QString::fromStdString(r.path_of("first"))));
}

}  // namespace
}  // namespace clearvane::testing
