/*
 * Drives the main window the way a user would, through its widgets and actions, and checks what
 * comes back in labels, table, recorded dialogs, settings and log. A scan runs apart from the test
 * body: a test starts it, looks at the busy state, then polls with wait_until until the window is
 * idle before it reads results. Scans come from real files on disk, from a replaced scan function,
 * or from finish_scan, which fills the table with ready items. Settings tests change a mode,
 * workspace or exclusion and then read the store, the saved file or a reopened window. Each
 * fixture brings its own work folder, data folder and dialog recorder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "core/scan_modes.hpp"
#include "scanner/scan_errors.hpp"
#include "ui/results_model.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::ClearvaneApp;

// Qt emits activated() for a user's choice and not for a change made in code, so setCurrentText()
// alone would only alter the shown text. The signal is therefore emitted by hand, after the text
// is set, because it carries the new index.
void choose_mode(WindowFixture& f, const std::string& mode) {
    auto* combo = f.find<QComboBox>("scan_mode_combo");
    combo->setCurrentText(QString::fromStdString(mode));
    emit combo->activated(combo->currentIndex());
}

// Both conditions are needed before results may be read: the session must have stopped, and the
// window must have handled the ending, which is when the scan button is enabled again.
bool scan_finished(ClearvaneApp& w) {
    return !w.scan_running() && w.findChild<QPushButton*>("scan_button")->isEnabled();
}

// No scan function is installed here, so the walk runs over the files made below, and the totals
// follow from their sizes.
TEST(ScanControl, ARealScanReachesTheTableThroughTheQueue) {
    WindowFixture f;
    // Two projects, each with a marker file beside its generated folder. node_modules holds 4000 +
    // 100 = 4100 bytes and __pycache__ 700, together 4800 bytes, or 4800 / 1024 = 4.69 KB. The 50
    // bytes of main.py must not appear in any total.
    f.work.file_with("web/package.json", "{}");
    f.work.file("web/node_modules/left-pad/index.js", 4000);
    f.work.file("web/node_modules/left-pad/package.json", 100);
    f.work.file_with("tool/pyproject.toml", "[project]");
    f.work.file("tool/__pycache__/mod.cpython-311.pyc", 700);
    f.work.file("tool/src/main.py", 50);
    ClearvaneApp& w = f.open_window();
    choose_mode(f, SCAN_MODE_RECOMMENDED);
    // Padding and quotes imitate a pasted path. They have to be stripped before the scan, because
    // last_scan_root() is compared with the bare path further down.
    f.find<QLineEdit>("scan_root_entry")
        ->setText("  \"" + QString::fromStdString(f.work.root().string()) + "\"  ");

    // The three checks after the click come before wait_until on purpose: they describe the window
    // while the scan is still under way.
    QTest::mouseClick(f.find<QPushButton>("scan_button"), Qt::LeftButton);
    EXPECT_FALSE(f.find<QPushButton>("scan_button")->isEnabled());
    EXPECT_TRUE(f.find<QPushButton>("cancel_button")->isEnabled());
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage. The maximum of 1 expected after the scan ends that animation.
    EXPECT_EQ(f.find<QProgressBar>("progress")->maximum(), 0) << "the activity bar runs";
    ASSERT_TRUE(wait_until([&] { return scan_finished(w); }));

    EXPECT_FALSE(f.find<QPushButton>("cancel_button")->isEnabled());
    EXPECT_EQ(f.find<QProgressBar>("progress")->maximum(), 1);
    // Fatal, because the row checks below would index past the end if an item were absent.
    ASSERT_EQ(w.all_items().size(), 2u);
    EXPECT_EQ(status_text(w),
              QStringLiteral("Scan complete. Found 2 cleanup candidates totaling 4.69 KB."));
    // row_values() is read by column: 3 holds the category text and 1 the risk text. Row 0 is the
    // node_modules item and row 1 the Python cache.
    auto* model = results_model(w);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->row_values(0)[3], QStringLiteral("Node modules"));
    EXPECT_EQ(model->row_values(1)[1], QStringLiteral("Low Risk"));
    EXPECT_EQ(f.find<QLabel>("stat_found")->text(), QStringLiteral("2"));
    EXPECT_EQ(f.find<QLabel>("stat_visible")->text(), QStringLiteral("2 visible"));
    // node_modules counts as the review item and __pycache__ as the low one, which gives 1, 1 and
    // 0.
    EXPECT_EQ(f.find<QLabel>("stat_risk")->text(),
              QStringLiteral("1 low \u2022 1 review \u2022 0 caution"));
    EXPECT_EQ(w.last_scan_root(), std::optional<std::string>(f.work.root().string()));

    // The log is searched as plain text, so key order and spacing are part of the expectation. The
    // root value is left out of both patterns because the work folder differs from run to run.
    const std::string events = f.read_data_file("logs/clearvane_events.jsonl");
    EXPECT_NE(events.find(R"("event_type": "scan", "payload": {"root": )"), std::string::npos);
    // The log keeps the exact 4800 bytes, where the status line shows the rounded 4.69 KB.
    EXPECT_NE(
        events.find(
            R"("scan_mode": "Recommended", "items_found": 2, "bytes_found": 4800, "long_path_warnings": 0)"),
        std::string::npos)
        << events;
    EXPECT_NE(f.read_data_file("settings.json").find("\"Recommended\""), std::string::npos)
        << "settings are saved before the scan";
}

// A walk that waits for the cancel flag, as the real one checks it at every entry.
struct BlockingScan {
    // The state is held by shared pointers so that the test and the copies of the function, which
    // run on another thread, see the same atomics.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);

    // The lambda copies the pointers and not this struct. In the cancel test the BlockingScan is
    // destroyed before the fixture, so a function still held by the window must not refer back to
    // it.
    ui::ScanSession::ScanFunction function() const {
        return [calls = calls, release = release](
                   const std::filesystem::path&, const std::set<std::string>&,
                   const CancelFlag& cancel, const ProgressCallback& progress, const ScanOptions&) {
            ++*calls;
            // Progress is reported once, after the call is counted. When the test sees this text
            // in the status line, calls is already 1 and the walk is about to wait or waiting.
            progress(25, "/w/first");
            while (!cancel.load() && !release->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Cancelling leaves by exception, not by an empty result, which would read as a
            // finished scan that found nothing.
            if (cancel.load()) throw ScanCancelled();
            return std::vector<CleanupItem>{};
        };
    }
};

// Follows one scan from start to cancel. The fake walk cannot end by itself, so the middle state
// lasts as long as the checks need it.
TEST(ScanControl, CancelEndsTheScanWithAnEmptyTable) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // Puts one old item in the table without a scan, so that the later row count of 0 proves the
    // start cleared it.
    w.finish_scan({make_item("/old/a", LOW_RISK, 10)});
    BlockingScan scan;
    // Must come before the trigger, otherwise the start would walk the real folder.
    w.scan_session().set_scan_function(scan.function());
    f.find<QLineEdit>("scan_root_entry")->setText(QString::fromStdString(f.work.root().string()));

    w.action("scan_action")->trigger();
    EXPECT_EQ(results_model(w)->rowCount(), 0) << "old results go when a scan starts";
    EXPECT_EQ(f.find<QLabel>("summary_label")->text(), QStringLiteral("Scanning..."));
    // Waiting for the progress text makes sure the fake walk has been entered. Without it, the
    // calls check below could run before the first call and read 0.
    ASSERT_TRUE(wait_until([&] {
        return status_text(w) ==
               QStringLiteral("Scanning... 25 folders checked. Current: /w/first");
    }));
    // Tries both ways to start again, the F5 key from the table and the menu action, while the
    // first scan is held open.
    QTest::keyClick(f.find<QTableView>("tree"), Qt::Key_F5);
    w.action("scan_action")->trigger();
    EXPECT_EQ(scan.calls->load(), 1) << "a second start while scanning does nothing";

    // The click only requests the end: the status changes at once, while the worker notices the
    // flag at its next 2 ms poll. Hence the second wait before the final texts are read.
    QTest::mouseClick(f.find<QPushButton>("cancel_button"), Qt::LeftButton);
    EXPECT_EQ(status_text(w), QStringLiteral("Cancelling scan..."));
    ASSERT_TRUE(wait_until([&] { return scan_finished(w); }));
    EXPECT_EQ(status_text(w), QStringLiteral("Scan cancelled. No files were changed."));
    EXPECT_TRUE(w.all_items().empty());
    // The zero summary must replace "Scanning...", which was set at the start and would otherwise
    // stay on an idle window.
    EXPECT_EQ(f.find<QLabel>("summary_label")->text(),
              QStringLiteral("0 items \u2022 0 B found \u2022 0 selected \u2022 0 B selected"));
    EXPECT_FALSE(f.find<QPushButton>("cancel_button")->isEnabled());
}

// One row per way a scan can end. Each gives a scan function, the final status text and whether an
// error box is expected.
TEST(ScanControl, ScanFailureAndEndingTexts) {
    struct Case {
        const char* name;
        ui::ScanSession::ScanFunction scan;
        QString status;
        bool error_box;
    };
    // Builds a scan function that ignores its arguments and returns a copy of the captured items,
    // so the list outlives the temporary passed in.
    auto returning = [](std::vector<CleanupItem> items) {
        return
            [items](const std::filesystem::path&, const std::set<std::string>&, const CancelFlag&,
                    const ProgressCallback&, const ScanOptions&) { return items; };
    };
    // Two items of 1024 bytes make 2048, shown as 2.00 KB, and both carry the flag, so the warning
    // suffix counts 2.
    CleanupItem long_a = make_item("/w/a", LOW_RISK, 1024);
    long_a.long_path_warning = true;
    CleanupItem long_b = make_item("/w/b", LOW_RISK, 1024);
    long_b.long_path_warning = true;
    const Case cases[] = {
        {"nothing found", returning({}),
         QStringLiteral("Scan complete. Found 0 cleanup candidates totaling 0 B."), false},
        {"two long paths", returning({long_a, long_b}),
         QStringLiteral("Scan complete. Found 2 cleanup candidates totaling 2.00 KB. 2 long-path "
                        "warning(s) flagged."),
         false},
        {"walk fails",
         [](const std::filesystem::path&, const std::set<std::string>&, const CancelFlag&,
            const ProgressCallback&, const ScanOptions&) -> std::vector<CleanupItem> {
             // An exception other than ScanCancelled takes the failure path, and its text must
             // reach both the error box and the event log.
             throw std::runtime_error("device vanished");
         },
         QStringLiteral("Scan failed. No files were changed."), true},
    };
    // A new window for each case keeps dialogs and log entries of one case from being counted in
    // the next.
    for (const Case& c : cases) {
        WindowFixture f;
        ClearvaneApp& w = f.open_window();
        w.scan_session().set_scan_function(c.scan);
        f.find<QLineEdit>("scan_root_entry")
            ->setText(QString::fromStdString(f.work.root().string()));
        w.action("scan_action")->trigger();
        ASSERT_TRUE(wait_until([&] { return scan_finished(w); })) << c.name;
        EXPECT_EQ(status_text(w), c.status) << c.name;
        // Also checks that a successful scan opens no error box, and guards the access to
        // errors[0] below.
        ASSERT_EQ(f.dialogs->errors.size(), c.error_box ? 1u : 0u) << c.name;
        if (c.error_box) {
            EXPECT_EQ(
                f.dialogs->errors[0],
                QStringLiteral("Scan failed:\n\ndevice vanished\n\nNo files were changed. Try "
                               "a narrower workspace, add an exclusion, or export a support "
                               "bundle if this repeats."));
            EXPECT_NE(f.read_data_file("logs/clearvane_events.jsonl")
                          .find(R"("message": "device vanished")"),
                      std::string::npos);
        }
    }
}

// Two refused starts, a folder that does not exist and a scan with no category. Neither may clear
// the table, save settings or begin a scan.
TEST(ScanControl, StartChecksStopBeforeAnythingChanges) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // This item is the witness: a start that got as far as clearing the table would lose it.
    w.finish_scan({make_item("/old/a", LOW_RISK, 10)});
    auto* root = f.find<QLineEdit>("scan_root_entry");

    root->setText(QString::fromStdString((f.work.root() / "missing").string()));
    w.action("scan_action")->trigger();
    ASSERT_EQ(f.dialogs->errors.size(), 1u);
    EXPECT_TRUE(f.dialogs->errors[0].startsWith(QStringLiteral("Cannot scan this folder:\n\n")));
    // The prefix is 24 characters and two line breaks, 26 in all, so a longer text means a reason
    // follows it.
    EXPECT_GT(f.dialogs->errors[0].size(), 26);
    EXPECT_EQ(w.all_items().size(), 1u);
    EXPECT_EQ(f.read_data_file("settings.json"), "") << "a refused root saves nothing";

    // Switches all three categories off directly in the store. Custom mode keeps the switches as
    // they are, so this state survives the mode change that follows.
    w.settings_store().edit().include_low = w.settings_store().edit().include_review =
        w.settings_store().edit().include_caution = false;
    choose_mode(f, SCAN_MODE_CUSTOM);
    // Choosing a mode saves the settings, so the file is removed here. The empty read below then
    // shows that the refused start did not write it again.
    std::filesystem::remove(f.data_dir() / "settings.json");
    EXPECT_EQ(f.find<QLabel>("scan_mode_description")->text(),
              QStringLiteral("Custom: no active categories selected yet. Open Customize scan to "
                             "choose what Clearvane should look for."));
    root->setText(QString::fromStdString(f.work.root().string()));
    w.action("scan_action")->trigger();
    ASSERT_EQ(f.dialogs->infos.size(), 1u);
    EXPECT_EQ(f.dialogs->infos[0], QStringLiteral("Select at least one scan category."));
    EXPECT_EQ(f.read_data_file("settings.json"), "");
    EXPECT_FALSE(w.scan_running());
    EXPECT_EQ(w.all_items().size(), 1u);
}

// Goes from a preset to Custom and then through the settings window, checking after each step that
// store, texts and file agree.
TEST(ScanControl, ModeChangesFollowPresetsAndCustomKeepsSwitches) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // What each mode switches on is the settings store's (its own tests); the window hands
    // the choice over, shows the store's texts and saves.
    choose_mode(f, SCAN_MODE_RECOMMENDED);
    EXPECT_EQ(w.settings_store().scan_mode(), ScanMode::recommended);
    EXPECT_EQ(status_text(w), QStringLiteral("Scan mode set to Recommended. Scanning still only "
                                             "reads files until you approve cleanup."));
    choose_mode(f, SCAN_MODE_CUSTOM);
    EXPECT_EQ(w.settings_store().scan_mode(), ScanMode::custom);
    EXPECT_EQ(f.find<QLabel>("scan_mode_description")->text(),
              QStringLiteral("Custom: scanning generated caches, reports, and metadata, "
                             "rebuildable dependencies/build output."));
    EXPECT_NE(f.read_data_file("settings.json").find("\"scan_mode\": \"Custom\""),
              std::string::npos);

    // The scan settings window saves its categories: only the caution ones.
    w.action("scan_settings_action")->trigger();
    // The search starts at the main window, so this also requires the settings window to be its
    // child.
    auto* settings_window = w.findChild<QWidget*>(QStringLiteral("scan_settings_window"));
    ASSERT_NE(settings_window, nullptr);
    for (const auto& [name, on] :
         {std::pair{"include_low_check", false}, std::pair{"include_review_check", false},
          std::pair{"include_caution_check", true}}) {
        auto* box = settings_window->findChild<QCheckBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        // click() toggles, so a box already in the wanted state is left alone. Clicking it anyway
        // would turn it the wrong way.
        if (box->isChecked() != on) box->click();
    }
    settings_window->findChild<QPushButton*>(QStringLiteral("save_settings_button"))->click();
    EXPECT_EQ(f.find<QLabel>("scan_mode_description")->text(),
              QStringLiteral("Custom: scanning advanced/caution categories."));
    EXPECT_EQ(status_text(w), QStringLiteral("Scan settings saved. Run a new scan to apply custom "
                                             "targets or exclusions."));
}

// The list runs from newest to oldest, and saving a known folder moves it instead of adding it
// again.
TEST(ScanControl, SavedWorkspacesMoveToTheFront) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    auto* root = f.find<QLineEdit>("scan_root_entry");
    auto* combo = f.find<QComboBox>("saved_workspace_combo");
    const auto first = f.work.dir("one");
    const auto second = f.work.dir("two");

    // The trailing slash must be dropped on saving. Otherwise the later save of the same folder
    // without it would count as a second workspace.
    root->setText(QString::fromStdString(first.string() + "/"));
    w.action("save_workspace_action")->trigger();
    root->setText(QString::fromStdString(second.string()));
    w.action("save_workspace_action")->trigger();
    // The list goes from [one] to [two, one] and, with this third save, to [one, two].
    root->setText(QString::fromStdString(first.string()));
    w.action("save_workspace_action")->trigger();
    EXPECT_EQ(w.settings().saved_workspaces,
              (std::vector<std::string>{first.string(), second.string()}));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText().toStdString(), first.string());
    EXPECT_EQ(status_text(w), QStringLiteral("Workspace saved for quick access."));

    root->setText(QString::fromStdString((f.work.root() / "nope").string()));
    w.action("save_workspace_action")->trigger();
    ASSERT_EQ(f.dialogs->warnings.size(), 1u);
    EXPECT_EQ(f.dialogs->warnings[0],
              QStringLiteral("Save a folder that exists so it can be scanned later."));

    // Setting the index does not emit activated(), and it is the signal that copies the workspace
    // into the root field.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(root->text().toStdString(), second.string());
    // Removes the entry chosen in the combo, here "two" at index 1, and leaves "one" in the list.
    f.find<QPushButton>("remove_saved_button")->click();
    EXPECT_EQ(w.settings().saved_workspaces, (std::vector<std::string>{first.string()}));
    EXPECT_EQ(status_text(w), QStringLiteral("Saved workspace removed. No files were changed."));
}

// A folder whose name holds "," or ";" is one workspace, also after a restart.
TEST(ScanControl, WorkspacesWithSeparatorsInTheirNamesStayWhole) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    auto* root = f.find<QLineEdit>("scan_root_entry");
    const auto odd = f.work.dir("clients, old; 2024");
    const auto plain = f.work.dir("plain");

    root->setText(QString::fromStdString(odd.string()));
    w.action("save_workspace_action")->trigger();
    root->setText(QString::fromStdString(plain.string()));
    w.action("save_workspace_action")->trigger();
    EXPECT_EQ(w.settings().saved_workspaces,
              (std::vector<std::string>{plain.string(), odd.string()}));

    // Reopening loads the list from the settings file, where a joined and split text would have
    // cut the odd name into pieces.
    ClearvaneApp& reopened = f.reopen_window();
    EXPECT_EQ(reopened.settings().saved_workspaces,
              (std::vector<std::string>{plain.string(), odd.string()}));
    auto* combo = f.find<QComboBox>("saved_workspace_combo");
    ASSERT_EQ(combo->count(), 2);
    // activated() is not emitted this time: removal has to work from the current entry alone.
    // Index 1 is the odd name, and it must go as a whole.
    combo->setCurrentIndex(1);
    f.find<QPushButton>("remove_saved_button")->click();
    EXPECT_EQ(reopened.settings().saved_workspaces, (std::vector<std::string>{plain.string()}));
}

// Covers the three outcomes in turn: nothing selected, question declined, question accepted.
TEST(ScanControl, ExcludingAHighlightedPathAsksFirst) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.action("exclude_path_action")->trigger();
    ASSERT_EQ(f.dialogs->infos.size(), 1u);
    EXPECT_EQ(f.dialogs->infos[0], QStringLiteral("Select an item first."));

    w.finish_scan({make_item("/w/proj/__pycache__", LOW_RISK, 10)});
    f.find<QTableView>("tree")->selectRow(0);
    // Answers are used up in order, so the first trigger is declined and must store nothing, and
    // the second is accepted.
    f.dialogs->answers = {false, true};
    w.action("exclude_path_action")->trigger();
    EXPECT_TRUE(w.settings().exclude_entries.empty());
    w.action("exclude_path_action")->trigger();
    ASSERT_EQ(f.dialogs->questions.size(), 2u);
    EXPECT_EQ(f.dialogs->questions[1],
              QStringLiteral("Exclude this path from future scans?\n\n/w/proj/__pycache__\n\nThis "
                             "only changes Clearvane scan settings. It does not move or delete "
                             "anything."));
    EXPECT_EQ(w.settings().exclude_entries, (std::vector<std::string>{"/w/proj/__pycache__"}));
    EXPECT_EQ(status_text(w), QStringLiteral("Exclusion added. Run a new scan to apply it."));
    // The excluded item stays in the table, since an exclusion takes effect with the next scan.
    EXPECT_EQ(w.all_items().size(), 1u);
}

// A chosen path is one entry even when its name holds list separators, and it stays one
// entry through the settings file.
TEST(ScanControl, ExcludingAPathWithSeparatorsStoresItWhole) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // Holds both "," and ";", which the typed lists of the settings window treat as separators. A
    // path taken from the table must not go through that splitting.
    const std::string odd = "/w/a,b;c/node_modules";
    w.finish_scan({make_item(odd, LOW_RISK, 10)});
    f.find<QTableView>("tree")->selectRow(0);
    f.dialogs->answers = {true};
    w.action("exclude_path_action")->trigger();
    EXPECT_EQ(w.settings().exclude_entries, (std::vector<std::string>{odd}));
    EXPECT_EQ(f.reopen_window().settings().exclude_entries, (std::vector<std::string>{odd}));
}

}  // namespace
}  // namespace clearvane::testing
