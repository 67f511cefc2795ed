// End to end with the real desktop Trash: scan, clean up, restore from the completion
// window with one item left unticked, and rescan to find the restored items again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

#include "cleanup/manifest.hpp"
#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "support/held_bin.hpp"
#include "ui/activity_log_model.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/restore_controller.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// trash-list prints one line for each trashed item, with the original path at the end of the line.
std::string trash_list() {
    return run_tool(QStringLiteral("trash-list"), {}, {}).output;
}

// A window with a cleanup run of `count` moved folders in its manifests folder, all of them
// in a HeldBin, and the restore window open on that run.
struct HeldRestoreFixture {
    // Builds a finished cleanup without running one: the results are made by hand, written as a
    // manifest, and the restore window is opened on that manifest. The dialog may be null if the
    // window did not open, so tests check it before use.
    explicit HeldRestoreFixture(int count) {
        ui::ClearvaneApp& w = f.open_window();
        std::vector<CleanupResult> results;
        for (int i = 0; i < count; ++i) {
            // The node_modules folder is not put on disk. It exists only as an entry in the bin's
            // state, so its original path is free for the restore.
            const fs::path moved = f.work.dir("p" + std::to_string(i)) / "node_modules";
            paths.push_back(moved);
            bin->entries.insert(moved.string());
            CleanupResult result;
            // Each item counts 100 bytes, so three of them show as 300 B in the texts.
            result.item = make_item(moved.string(), REVIEW_RISK, 100);
            result.ok = true;
            result.status = CleanupStatus::moved;
            result.cleanup_mode = CleanupMode::detailed;
            results.push_back(result);
        }
        // The manifest goes into the window's own data folder, where restore records are counted
        // later.
        manifest =
            write_cleanup_manifest_in(f.data_dir() / "manifests", results, f.work.root()).json;
        // The lambda holds its own shared pointer, so each HeldBin it makes works on the state
        // that the test holds and releases. It has to be set before the restore window opens on
        // the run.
        w.restore_controller()->set_location_factory(
            [state = bin] { return std::make_unique<HeldBin>(state); });
        w.open_restore_window(QString::fromStdString(manifest.string()));
        dialog = w.last_restore_dialog();
    }

    // Counts files named "restore_*.json". The cleanup manifest lies in the same folder and is
    // left out by the prefix; rfind with position 0 matches only at the start of the name.
    std::size_t restore_records() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(f.data_dir() / "manifests")) {
            const std::string name = entry.path().filename().string();
            n += name.rfind("restore_", 0) == 0 && entry.path().extension() == ".json" ? 1 : 0;
        }
        return n;
    }
    // Parses the event log line by line. A line that is not valid JSON throws and fails the test
    // instead of being skipped.
    std::size_t logged(const std::string& type) const {
        std::size_t n = 0;
        for (const auto& line : split_lines(f.read_data_file("logs/clearvane_events.jsonl"))) {
            n += nlohmann::json::parse(line)["event_type"] == type ? 1 : 0;
        }
        return n;
    }

    // Members are destroyed in reverse order, so the fixture with its window goes last, after the
    // dialog pointer and this object's share of the bin state.
    WindowFixture f;
    std::shared_ptr<HeldBin::State> bin = std::make_shared<HeldBin::State>();
    std::vector<fs::path> paths;
    fs::path manifest;
    // A QPointer turns null when the dialog is deleted elsewhere, so a test can ask whether the
    // window still exists.
    QPointer<ui::RestoreDialog> dialog;
};

// The texts are compared in full, so that a refusal by the restore window can be told from one by
// the main window.
const QString RESTORE_WINDOW_REFUSAL = QStringLiteral(
    "Restore is in progress. This window shows the restore summary when Clearvane finishes "
    "moving the approved items back, and can be closed then.");
const QString MAIN_WINDOW_REFUSAL = QStringLiteral(
    "Restore is in progress. Please keep Clearvane open until the restore summary appears. You "
    "may minimize the window while the restore runs.");

TEST(RestoreWindow, ClosingDuringARestoreIsRefusedAndTheSummaryFollowsTheState) {
    HeldRestoreFixture r(3);
    ui::ClearvaneApp& w = *r.f.window;
    ASSERT_FALSE(r.dialog.isNull());
    EXPECT_TRUE(r.dialog->header_text().startsWith(QStringLiteral("Nothing has changed yet.")));
    EXPECT_TRUE(r.dialog->plan_text().startsWith(
        QStringLiteral("Clearvane will move 3 ticked item(s), 300 B, from the ") +
        ui::recycle_bin_text() + QStringLiteral(" back")))
        << r.dialog->plan_text().toStdString();

    // The bin has to be held before the restore starts; otherwise the run could end before the
    // attempts to close.
    r.bin->hold();
    r.dialog->restore_approved();
    ASSERT_TRUE(w.restore_running());
    // The window's close button, Escape and the main window are all refused meanwhile.
    EXPECT_FALSE(r.dialog->close());
    // Escape reaches a Qt dialog by another route than close(), so it is tried on its own.
    QTest::keyClick(r.dialog.data(), Qt::Key_Escape);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(r.dialog->isVisible());
    // One message for each attempt and in the same order: close(), Escape, main window.
    EXPECT_EQ(r.f.dialogs->infos,
              (std::vector<QString>{RESTORE_WINDOW_REFUSAL, RESTORE_WINDOW_REFUSAL,
                                    MAIN_WINDOW_REFUSAL}));

    r.bin->release();
    ASSERT_TRUE(wait_until([&] { return !w.restore_running(); }));
    // The refused attempts must have left the dialog alive, since the summary is read from it.
    ASSERT_FALSE(r.dialog.isNull());
    EXPECT_TRUE(r.dialog->result_text().startsWith(QStringLiteral("Restored 3 item(s), 300 B")))
        << r.dialog->result_text().toStdString();
    EXPECT_TRUE(r.f.dialogs->warnings.empty());
    // One restore leaves one record file, one log event for each item and one event for the whole
    // run.
    EXPECT_EQ(r.restore_records(), 1u);
    EXPECT_EQ(r.logged("restore_item"), 3u);
    EXPECT_EQ(r.logged("restore"), 1u);
    EXPECT_TRUE(status_text(w).startsWith(QStringLiteral("Restore complete. Restored 3 item(s)")));
    // The folders were never on disk before, so finding them now shows that the restore put them
    // there.
    for (const fs::path& path : r.paths) EXPECT_TRUE(fs::is_directory(path)) << path;

    // The texts now tell what happened, not what the window said before the restore.
    EXPECT_EQ(r.dialog->header_text().indexOf(QStringLiteral("Nothing has changed yet")), -1);
    EXPECT_TRUE(r.dialog->header_text().startsWith(
        QStringLiteral("3 item(s) of this run were put back from this window")))
        << r.dialog->header_text().toStdString();
    const QString plan = r.dialog->plan_text();
    EXPECT_EQ(plan.indexOf(QStringLiteral("cannot be restored")), -1) << plan.toStdString();
    EXPECT_NE(plan.indexOf(QStringLiteral("3 item(s) are back at their original paths.")), -1)
        << plan.toStdString();
    // All three items have left the bin, so the plan no longer offers anything to move.
    EXPECT_TRUE(plan.startsWith(QStringLiteral("No item of this run is in the ") +
                                ui::recycle_bin_text() + QStringLiteral(" now")))
        << plan.toStdString();

    // Once the summary is there, both windows close again.
    EXPECT_TRUE(r.dialog->close());
    // Still the three earlier messages: a close that is allowed adds none.
    EXPECT_EQ(r.f.dialogs->infos.size(), 3u);
}

// The restore table marks rows as the results table and the preview do: the same glyphs, a
// click in the Restore column, the space bar.
TEST(RestoreWindow, RowsAreMarkedByAClickInTheRestoreColumnAndBySpace) {
    HeldRestoreFixture r(2);
    ASSERT_FALSE(r.dialog.isNull());
    r.dialog->show();
    auto* table = r.dialog->findChild<QTableView*>(QStringLiteral("restore_table"));
    ASSERT_NE(table, nullptr);
    // Reads the mark from column 0 on each call, so it shows the state after the latest click or
    // key.
    const auto glyph = [&](int row) { return table->model()->index(row, 0).data().toString(); };
    // A reference to the session's live rows, so the checks below see each change without asking
    // again.
    const auto& rows = r.dialog->session().rows();
    EXPECT_EQ(glyph(0), QStringLiteral("\u2611"));

    // The arguments are row and column; column 0 holds the mark. Rows start ticked, so one click
    // unticks.
    click_cell(table, 0, 0);
    EXPECT_FALSE(rows[0].checked);
    EXPECT_EQ(glyph(0), QStringLiteral("\u2610"));
    EXPECT_NE(r.dialog->plan_text().indexOf(QStringLiteral("1 unticked item(s) stay")), -1)
        << r.dialog->plan_text().toStdString();
    click_cell(table, 1, 4);  // the path: highlights the row, marks nothing
    EXPECT_TRUE(rows[1].checked);
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 1);

    // The click on the path moved the highlight to row 1. Space acts on the highlighted row, so
    // row 0 is selected first and then ticked again.
    table->selectRow(0);
    press_key(table, Qt::Key_Space);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_EQ(glyph(0), QStringLiteral("\u2611"));
}

// The run belongs to the main window's controller and not to the dialog. Losing the dialog halfway
// must therefore cost neither the record, nor the log events, nor the closing status text.
TEST(RestoreWindow, ARestoreWhoseWindowIsGoneStillEndsWithItsRecord) {
    HeldRestoreFixture r(2);
    ui::ClearvaneApp& w = *r.f.window;
    ASSERT_FALSE(r.dialog.isNull());
    r.bin->hold();
    r.dialog->restore_approved();
    ASSERT_TRUE(w.restore_running());
    // The bin is still held here, so the dialog is certain to disappear in the middle of the run.
    delete r.dialog.data();  // the way a parent takes its windows with it

    r.bin->release();
    ASSERT_TRUE(wait_until([&] { return !w.restore_running(); }));
    EXPECT_EQ(r.restore_records(), 1u);
    EXPECT_EQ(r.logged("restore_item"), 2u);
    EXPECT_EQ(r.logged("restore"), 1u);
    // With the dialog gone, the main window's status line is where the result can still be read.
    EXPECT_TRUE(status_text(w).startsWith(QStringLiteral("Restore complete. Restored 2 item(s)")))
        << status_text(w).toStdString();
}

TEST(RestoreWindowEndToEnd, CleanedItemsComeBackFromTheCompletionWindowAndShowInARescan) {
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()) {
        GTEST_SKIP() << "trash-cli is not installed (scripts/install_deps.sh test installs it)";
    }
    WindowFixture f;
    // Moves the Trash into the test's home folder. It has to be set before the window opens and
    // stay set to the end, because trash-list looks in the same place.
    ScopedEnv data_home("XDG_DATA_HOME", f.home.path("data").string());
    DesktopTrashInstalled trash;
    // Two small projects with two caches each: __pycache__ and .pytest_cache in tool, .jest-cache
    // and .eslintcache in web. These are the four items that the scan must find.
    f.work.file_with("tool/pyproject.toml", "[project]\nname = \"tool\"\n");
    f.work.file_with("tool/__pycache__/main.cpython-311.pyc", "bytecode");
    f.work.file_with("tool/.pytest_cache/v/cache/nodeids", "[]");
    f.work.file_with("web/package.json", "{\"name\": \"web\"}");
    f.work.file_with("web/.jest-cache/haste-map", "map");
    f.work.file_with("web/.eslintcache", "[]");
    // This item is unticked later, so it must stay in the Trash while the other three return.
    const fs::path kept_in_trash = f.work.path("web/.jest-cache");

    ui::ClearvaneApp& w = f.open_window();
    // A fatal failure inside a helper returns from the helper alone. The macro ends this test too,
    // so the later steps do not run on a half-prepared window.
    ASSERT_NO_FATAL_FAILURE(f.scan_work_recommended());
    ASSERT_EQ(w.all_items().size(), 4u);
    ASSERT_NO_FATAL_FAILURE(f.clean_low_risk_rows());
    ASSERT_TRUE(w.all_items().empty());

    // "Restore items..." on the summary opens the restore window on this run.
    auto* restore_button = w.last_cleanup_complete_dialog()->findChild<QPushButton*>(
        QStringLiteral("complete_restore_button"));
    ASSERT_NE(restore_button, nullptr);
    ASSERT_TRUE(restore_button->isEnabled());
    restore_button->click();
    ui::RestoreDialog* restore = w.last_restore_dialog();
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->windowTitle(), QStringLiteral("Clearvane Restore"));
    // A reference to the live rows: the same variable shows the new states after the restore.
    const auto& rows = restore->session().rows();
    ASSERT_EQ(rows.size(), 4u);
    int kept_row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].candidate.state, RestoreState::in_trash) << rows[i].candidate.state_note;
        EXPECT_TRUE(rows[i].checked);
        // The row is looked up by its path, so the test does not depend on the order of the rows.
        if (rows[i].candidate.path == kept_in_trash.string()) kept_row = static_cast<int>(i);
    }
    // A value of -1 would be used as an index further down, so the test stops here if the path was
    // not found.
    ASSERT_GE(kept_row, 0);
    EXPECT_TRUE(restore->plan_text().startsWith(QStringLiteral("Clearvane will move 4 ticked")))
        << restore->plan_text().toStdString();

    // Untick one with the keyboard, then approve.
    auto* table = restore->findChild<QTableView*>(QStringLiteral("restore_table"));
    table->selectRow(kept_row);
    press_key(table, Qt::Key_Space);
    EXPECT_FALSE(rows[static_cast<std::size_t>(kept_row)].checked);
    EXPECT_NE(restore->plan_text().indexOf(QStringLiteral("1 unticked item(s) stay")), -1)
        << restore->plan_text().toStdString();
    restore->findChild<QPushButton*>(QStringLiteral("restore_approve_button"))->click();
    // The restore runs in the background, and the result text and the files are complete only when
    // it has ended.
    ASSERT_TRUE(wait_until([&] { return !restore->controller().running(); }));
    EXPECT_TRUE(restore->result_text().startsWith(QStringLiteral("Restored 3 item(s)")))
        << restore->result_text().toStdString();
    // The message part is evaluated only on a failure, and then the list has at least one entry,
    // so the index 0 is valid.
    EXPECT_TRUE(f.dialogs->warnings.empty()) << f.dialogs->warnings[0].toStdString();
    // The contents are compared too, so a file that came back empty would be noticed.
    EXPECT_EQ(read_file_bytes(f.work.path("tool/__pycache__/main.cpython-311.pyc")), "bytecode");
    EXPECT_EQ(read_file_bytes(f.work.path("web/.eslintcache")), "[]");
    EXPECT_FALSE(fs::exists(kept_in_trash));
    const std::string listing = trash_list();
    // The space before the path and the line break after it make this match the whole path, not an
    // item further down in the folder.
    EXPECT_NE(listing.find(" " + kept_in_trash.string() + "\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(f.work.path("web/.eslintcache").string()), std::string::npos) << listing;
    // The window now shows the new states.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The unticked row keeps its old state and the others change, within the same window.
        EXPECT_EQ(rows[i].candidate.state, static_cast<int>(i) == kept_row
                                               ? RestoreState::in_trash
                                               : RestoreState::restored);
    }

    // A rescan from the summary finds the restored items again.
    w.last_cleanup_complete_dialog()->rescan_workspace();
    // The list was emptied by the cleanup, so items in it can come only from the new scan.
    ASSERT_TRUE(wait_until([&] { return !w.scan_running() && !w.all_items().empty(); }));
    // Four items were found at first; the one still in the Trash is missing.
    EXPECT_EQ(w.all_items().size(), 3u);

    // The log has the restore's events.
    int restore_items = 0;
    int restores = 0;
    // Both counters are filled in one pass: three item events for the ticked rows and one event
    // for the restore as a whole.
    for (const auto& line : split_lines(f.read_data_file("logs/clearvane_events.jsonl"))) {
        const std::string type = nlohmann::json::parse(line)["event_type"].get<std::string>();
        restore_items += type == "restore_item" ? 1 : 0;
        restores += type == "restore" ? 1 : 0;
    }
    EXPECT_EQ(restore_items, 3);
    EXPECT_EQ(restores, 1);

    // The File menu lists the run as well.
    QAction* menu_entry = nullptr;
    for (QAction* action : f.find<QMenu>("file_menu")->actions()) {
        if (action->text() == QStringLiteral("Restore a cleanup run...")) menu_entry = action;
    }
    ASSERT_NE(menu_entry, nullptr);
    menu_entry->trigger();
    // The menu must open a window of its own and not return the one opened from the summary.
    ASSERT_NE(w.last_restore_dialog(), restore);
    // One cleanup was made, so one run is listed. The restore that followed does not count as a
    // run.
    EXPECT_EQ(w.last_restore_dialog()
                  ->findChild<QComboBox*>(QStringLiteral("restore_run_combo"))
                  ->count(),
              1);

    // The activity log offers the same for the cleanup event, and only for it.
    w.action("activity_log_action")->trigger();
    auto logs = w.findChildren<ui::ActivityLogWindow*>();
    ASSERT_EQ(logs.size(), 1);
    ui::ActivityLogWindow& log = *logs.first();
    auto* log_restore = log.findChild<QPushButton*>(QStringLiteral("activity_restore_button"));
    ASSERT_NE(log_restore, nullptr);
    int cleanup_row = -1;
    for (int row = 0; row < log.model()->record_count(); ++row) {
        // value() falls back to an empty text for a record without a type, which then counts as
        // not being a cleanup.
        const auto record = log.model()->record_at(row);
        // The button follows the selected row, so each row is selected in turn before the button
        // is checked.
        log.table()->selectRow(row);
        const bool is_cleanup = record.value("event_type", "") == "cleanup";
        EXPECT_EQ(log_restore->isEnabled(), is_cleanup) << record.dump();
        if (is_cleanup) cleanup_row = row;
    }
    ASSERT_GE(cleanup_row, 0);
    // The loop ended with the last row selected, so the cleanup row has to be selected again
    // before the click.
    log.table()->selectRow(cleanup_row);
    ui::RestoreDialog* from_menu = w.last_restore_dialog();
    log_restore->click();
    ASSERT_NE(w.last_restore_dialog(), from_menu);
    // All four items of the run are listed, including the three that were already restored.
    EXPECT_EQ(w.last_restore_dialog()->session().rows().size(), 4u);
}

}  // namespace
}  // namespace clearvane::testing
