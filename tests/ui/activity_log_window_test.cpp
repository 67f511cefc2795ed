// The activity log window on its own: the empty log, refreshing and clearing.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "platform/os.hpp"
#include "storage/activity_log.hpp"
#include "ui/activity_log_model.hpp"
#include "ui/activity_log_window.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using Column = ui::ActivityLogModel::Column;

// The whole detail text a window shows once its log has been cleared. The clear test compares both
// of its windows with it to the letter, including the promise that manifests are kept.
const QString CLEARED = QStringLiteral("Activity log cleared. Cleanup manifests were not deleted.");

// Notes which log windows exist, triggers the menu action and returns the one that was not there
// before. The comparison is needed because each trigger adds a window and the clear test opens
// two; a plain findChild could return the older one. The window has to exist as soon as trigger()
// returns, since no events are awaited in between.
ui::ActivityLogWindow& open_log_window(ui::ClearvaneApp& w) {
    const auto before = w.findChildren<ui::ActivityLogWindow*>();
    w.action("activity_log_action")->trigger();
    for (auto* window : w.findChildren<ui::ActivityLogWindow*>()) {
        if (!before.contains(window)) return *window;
    }
    // A reference has no null to return, so a window that did not appear ends the test here with a
    // clear message.
    throw std::runtime_error("no new activity log window");
}

// Looks the button up by its object name, so renaming a widget breaks these tests even if its
// label stays the same. findChild gives null when no button has that name.
QPushButton* button(ui::ActivityLogWindow& window, const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(ActivityLogWindow, WithoutALogShowsThePlaceholderRow) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    ui::ActivityLogWindow& window = open_log_window(w);
    // This reference is taken once and read again after the refresh, so the window has to reload
    // the same model and not replace it.
    const ui::ActivityLogModel& model = *window.model();
    // An empty log still fills one row. The row count therefore cannot tell an empty log from a
    // log with one event; is_placeholder() does.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.is_placeholder());
    EXPECT_EQ(model.cell_text(0, Column::time), QString());
    EXPECT_EQ(model.cell_text(0, Column::event), QStringLiteral("No events"));
    EXPECT_EQ(model.cell_text(0, Column::summary), QStringLiteral("No activity log records yet."));
    // The placeholder row stands for no event, so selecting it must leave the detail text as it
    // was.
    window.table()->selectRow(0);
    EXPECT_EQ(window.detail_text(), QStringLiteral("No event selected."));
    EXPECT_EQ(window.size(), QSize(980, 620));

    // Events written while the window is open appear after "Refresh", newest first.
    log_event(EventKind::scan, {{"root", "/work/a"}, {"items_found", 2}, {"bytes_found", 2048}});
    // Written second, so it must be row 0 after the refresh, with the scan in row 1.
    log_event(EventKind::support_bundle_exported, {{"path", "/tmp/b.zip"}});
    // The model does not follow the file: two events are on disk by now, yet the placeholder stays
    // until the button is clicked.
    EXPECT_TRUE(model.is_placeholder());
    QTest::mouseClick(button(window, "activity_refresh_button"), Qt::LeftButton);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cell_text(0, Column::event), QStringLiteral("support_bundle_exported"));
    // This kind of event has its payload shown as plain JSON, while the scan below gets a sentence
    // in which 2048 bytes become 2.00 KB.
    EXPECT_EQ(model.cell_text(0, Column::summary), QStringLiteral("{\"path\": \"/tmp/b.zip\"}"));
    EXPECT_EQ(model.cell_text(1, Column::summary),
              QStringLiteral("Found 2 item(s), 2.00 KB, in /work/a"));
    EXPECT_EQ(window.detail_text(), QStringLiteral("No event selected."));

    // "Open log folder" is the main window's.
    QTest::mouseClick(button(window, "activity_open_folder_button"), Qt::LeftButton);
    // The fixture's dialogs record the folder that was asked for, so the test can compare the
    // path.
    ASSERT_EQ(f.dialogs->opened.size(), 1u);
    EXPECT_EQ(f.dialogs->opened[0], f.data_dir() / "logs");
}

TEST(ActivityLogWindow, ClearAsksFirstAndLeavesOtherFilesAndWindowsAlone) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    log_event(EventKind::scan, {{"root", "/work/a"}});
    log_event(EventKind::cleanup_preview, {{"selected_count", 1}, {"selected_bytes", 10}});
    // Goes to the crash log and not to the activity log, which is why the windows below count two
    // rows for three calls. Its file must survive the clearing.
    log_exception("Error", "boom", "");
    const fs::path log_file = f.data_dir() / "logs" / "clearvane_events.jsonl";
    // The exact bytes are kept, so that after "No" even a rewrite of the file with the same events
    // in another form would be noticed.
    const std::string before = f.read_data_file("logs/clearvane_events.jsonl");
    ui::ActivityLogWindow& first = open_log_window(w);
    ui::ActivityLogWindow& second = open_log_window(w);
    ASSERT_NE(&first, &second);
    // Row 1 is the older of the two events, the scan. Its detail text is remembered to show that a
    // refused clear keeps the selection's text too.
    first.table()->selectRow(1);
    const QString scan_detail = first.detail_text();

    // "No" changes nothing.
    f.dialogs->answers = {false};
    // This round goes through the button, which also proves that the button is connected; the
    // later rounds call clear() directly.
    QTest::mouseClick(button(first, "activity_clear_button"), Qt::LeftButton);
    ASSERT_EQ(f.dialogs->questions.size(), 1u);
    // The question is compared in full because it tells the user what is kept. Only the name of
    // the bin depends on the platform.
    EXPECT_EQ(f.dialogs->questions[0],
              QStringLiteral("Clear the Activity Log?\n\nThis deletes the in-app activity history "
                             "file only. Cleanup manifests, crash logs, files in the ") +
                  QString::fromLatin1(is_windows() ? "Recycle Bin" : "Trash") +
                  QStringLiteral(", and workspace files are not deleted."));
    EXPECT_EQ(f.read_data_file("logs/clearvane_events.jsonl"), before);
    EXPECT_EQ(first.model()->rowCount(), 2);
    EXPECT_EQ(first.detail_text(), scan_detail);

    // "Yes" deletes the log only; the other window keeps its rows until refreshed.
    f.dialogs->answers = {true};
    first.clear();
    // The file itself is removed, not just emptied.
    EXPECT_FALSE(fs::exists(log_file));
    EXPECT_TRUE(fs::exists(f.data_dir() / "logs" / "crash_log.txt"));
    EXPECT_TRUE(first.model()->is_placeholder());
    EXPECT_EQ(first.detail_text(), CLEARED);
    // Each window has rows of its own. The second one still shows both events although their file
    // is gone.
    EXPECT_EQ(second.model()->rowCount(), 2);
    EXPECT_TRUE(f.dialogs->errors.empty());

    // Clearing again when the file is already gone succeeds silently.
    f.dialogs->answers = {true};
    // The second window still shows two events here, so the placeholder afterwards comes from this
    // call.
    second.clear();
    EXPECT_TRUE(f.dialogs->errors.empty());
    EXPECT_TRUE(second.model()->is_placeholder());
    EXPECT_EQ(second.detail_text(), CLEARED);
}

TEST(ActivityLogWindow, AFailedClearIsReportedAndChangesNothing) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    log_event(EventKind::scan, {{"root", "/work/a"}});
    // Opened before the log is moved away, so the window holds one real row that a failed clear
    // could wrongly drop.
    ui::ActivityLogWindow& window = open_log_window(w);
    ASSERT_EQ(window.model()->rowCount(), 1);
    ASSERT_FALSE(window.model()->is_placeholder());
    // A folder that cannot be removed where the log file would be.
    const fs::path log_file = f.data_dir() / "logs" / "clearvane_events.jsonl";
    // Moved aside rather than deleted: the open window still reads it, and Windows keeps
    // the name of an open file that is deleted.
    fs::rename(log_file, log_file.parent_path() / "moved_aside.jsonl");
    // The folder has another folder inside it, so a plain delete of the log path fails even though
    // the user answered yes.
    fs::create_directories(log_file / "keep");
    f.dialogs->answers = {true};
    window.clear();
    ASSERT_EQ(f.dialogs->errors.size(), 1u);
    // Only the fixed beginning is compared; the full message is printed if the check fails.
    EXPECT_TRUE(f.dialogs->errors[0].startsWith(QStringLiteral("Could not clear activity log: ")))
        << f.dialogs->errors[0].toStdString();
    // The inner folder shows that the clearing did not fall back to deleting the whole tree at
    // that path.
    EXPECT_TRUE(fs::exists(log_file / "keep"));
    EXPECT_FALSE(window.model()->is_placeholder());
    EXPECT_EQ(window.detail_text(), QStringLiteral("No event selected."));
}

// Reads one and the same file in three ways: at once, in the background, and in the background
// with the newest part first. The first result is the reference for the others, so each way has to
// give the same rows in the same order.
TEST(ActivityLogWindow, ALargeLogLoadsInTheBackgroundNewestFirst) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    for (int i = 0; i < 600; ++i) {
        // The counter goes into both the folder and the item count, which makes each summary
        // unique. No bytes are given, so the summaries say 0 B.
        log_event(EventKind::scan, {{"root", "/work/" + std::to_string(i)}, {"items_found", i}});
        // Damaged lines between the records are skipped, not shown; CR LF ends are read too.
        if (i == 300) {
            // Adds a record cut off in the middle, valid JSON that is a list and no object, a
            // blank line, and then one good record. The stream is a temporary, so it is closed
            // before the next log_event() appends.
            std::ofstream(f.data_dir() / "logs" / "clearvane_events.jsonl", std::ios::app)
                << "{\"timestamp\": \"cut off\n[1, 2]\n\r\n"
                << "{\"event_type\": \"scan\", \"payload\": {\"root\": \"/work/crlf\"}}\r\n";
        }
    }
    ui::ActivityLogWindow& window = open_log_window(w);
    // With the default limit this file is read before the window is handed back; no waiting is
    // needed.
    ASSERT_FALSE(window.model()->loading());
    std::vector<QString> at_once;
    for (int row = 0; row < window.model()->rowCount(); ++row) {
        at_once.push_back(window.model()->cell_text(row, Column::summary));
    }
    // 600 records from the loop and the one with the CR LF end; the damaged lines add no rows.
    ASSERT_EQ(at_once.size(), 601u);
    // Records 599 down to 301 take rows 0 to 298, so the record written right after number 300
    // lands in row 299.
    EXPECT_EQ(at_once[299], QStringLiteral("Found 0 item(s), 0 B, in /work/crlf"));
    EXPECT_EQ(at_once.front(), QStringLiteral("Found 599 item(s), 0 B, in /work/599"));
    EXPECT_EQ(at_once.back(), QStringLiteral("Found 0 item(s), 0 B, in /work/0"));

    // With a limit of zero bytes the next load goes to the background.
    window.model()->set_sync_load_bytes(0);
    window.table()->selectRow(5);
    QTest::mouseClick(button(window, "activity_refresh_button"), Qt::LeftButton);
    EXPECT_TRUE(window.model()->loading());
    // While loading, the model must not claim that the log is empty.
    EXPECT_FALSE(window.model()->is_placeholder());
    EXPECT_EQ(window.detail_text(), QStringLiteral("No event selected."));
    ASSERT_TRUE(wait_until([&] { return !window.model()->loading(); }));
    std::vector<QString> in_background;
    for (int row = 0; row < window.model()->rowCount(); ++row) {
        in_background.push_back(window.model()->cell_text(row, Column::summary));
    }
    EXPECT_EQ(in_background, at_once);

    // The newest part is read first; wherever it ends, no line is lost or shown twice.
    for (std::uint64_t tail : {1u, 77u, 5000u, 30001u}) {
        window.model()->set_tail_bytes(tail);
        window.load();
        ASSERT_TRUE(wait_until([&] { return !window.model()->loading(); }));
        std::vector<QString> in_parts;
        for (int row = 0; row < window.model()->rowCount(); ++row) {
            in_parts.push_back(window.model()->cell_text(row, Column::summary));
        }
        EXPECT_EQ(in_parts, at_once) << "tail of " << tail << " bytes";
    }
    // The last of the 601 rows, so this also checks that the detail text belongs to the oldest
    // record after a load in parts.
    window.table()->selectRow(600);
    EXPECT_TRUE(window.detail_text().contains(QStringLiteral("\"root\": \"/work/0\"")))
        << window.detail_text().toStdString();

    // A refresh while a load is under way abandons it; clearing shows the "No events" row.
    f.dialogs->answers = {true};
    window.load();
    window.clear();
    ASSERT_TRUE(wait_until([&] { return !window.model()->loading(); }));
    // Gives a late result of the abandoned load time to arrive. Without the wait, the checks below
    // could pass just before old rows came back.
    QTest::qWait(100);
    EXPECT_TRUE(window.model()->is_placeholder());
    EXPECT_EQ(window.model()->rowCount(), 1);
}

}  // namespace
}  // namespace clearvane::testing
