/*
 * Drives the main window through its named actions, key presses and widgets, and checks what it
 * shows, what it asks of the recorded dialogs and what it writes to its data folder. Apart from
 * the geometry test, which calls a plain function, each test builds its own WindowFixture and
 * opens a window from it. Anything the window reads at startup, such as settings.json, has to be
 * written before open_window. Work that runs on other threads reaches the window later, so those
 * tests poll with wait_until, and they hold the worker where a state must last long enough to be
 * checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

#include "core/scan_modes.hpp"
#include "storage/json_files.hpp"
#include "support/cleanup_test_support.hpp"
#include "ui/results_model.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/cleanup_controller.hpp"
#include "ui_core/worker_channel.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::ClearvaneApp;

TEST(MainWindowGeometry, FollowsTheScreenSize) {
    struct Case {
        std::optional<QSize> screen;
        ui::MainWindowGeometry expected;
    };
    // The expected values read width, height, x, y, minimum width, minimum height. For the real
    // screens the position centres the window: (1920 - 1536) / 2 = 192 and (1080 - 940) / 2 = 70.
    // In each case the minimum is no larger than the size; at 1366 pixels it drops from 1280 to
    // 1246 so that it stays below the width of 1286. An empty size and an absent screen both fall
    // back to fixed values, which differ in height.
    const Case cases[] = {
        {QSize(1920, 1080), {1536, 940, 192, 70, 1280, 840}},
        {QSize(1366, 768), {1286, 720, 40, 24, 1246, 720}},
        {QSize(2560, 1440), {1540, 980, 510, 230, 1280, 840}},
        {QSize(0, 0), {1440, 810, 80, 45, 1280, 760}},
        {std::nullopt, {1440, 910, 80, 45, 1280, 840}},
    };
    for (const Case& c : cases) {
        const ui::MainWindowGeometry g = ui::compute_main_window_geometry(c.screen);
        // Names the failing case by its screen width, "none" for the absent screen.
        const auto label = c.screen ? std::to_string(c.screen->width()) : std::string("none");
        EXPECT_EQ(g.width, c.expected.width) << label;
        EXPECT_EQ(g.height, c.expected.height) << label;
        EXPECT_EQ(g.x, c.expected.x) << label;
        EXPECT_EQ(g.y, c.expected.y) << label;
        EXPECT_EQ(g.min_width, c.expected.min_width) << label;
        EXPECT_EQ(g.min_height, c.expected.min_height) << label;
    }
}

// Nothing is stored before the window opens, so all values checked first are built-in defaults.
// The settings document appears when the window closes, not when it opens.
TEST(MainWindowStartup, FirstRunUsesDefaultsAndCloseWritesTheDocument) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Clearvane - Developer Workspace Cleanup"));
    EXPECT_EQ(f.find<QLineEdit>("scan_root_entry")->text().toStdString(), f.home.root().string());
    EXPECT_EQ(f.find<QComboBox>("scan_mode_combo")->currentText().toStdString(),
              SCAN_MODE_CONSERVATIVE);
    EXPECT_TRUE(w.settings().include_low);
    EXPECT_FALSE(w.settings().include_review);
    EXPECT_FALSE(w.settings().include_caution);
    EXPECT_EQ(f.find<QLabel>("scan_mode_description")->text().toStdString(),
              SCAN_MODE_DESCRIPTIONS().at(ScanMode::conservative));
    EXPECT_EQ(status_text(w), ui::INITIAL_STATUS);
    EXPECT_EQ(f.find<QLabel>("summary_label")->text(),
              QStringLiteral("0 items \u2022 0 B found \u2022 0 selected"));
    EXPECT_EQ(f.find<QLabel>("stat_risk")->text(), QStringLiteral("0 low \u2022 0 review"));
    EXPECT_EQ(f.find<QLabel>("guidance_label")->text(), ui::INITIAL_GUIDANCE);
    EXPECT_TRUE(f.find<QPushButton>("scan_button")->isEnabled());
    EXPECT_FALSE(f.find<QPushButton>("cancel_button")->isEnabled());
    EXPECT_FALSE(f.find<QPushButton>("cleanup_button")->isEnabled());
    EXPECT_EQ(f.find<QTableView>("tree")->model()->columnCount(), 11);
    // An empty text here means that opening the window has not written any settings. The same read
    // after close() must return a complete document.
    EXPECT_EQ(f.read_data_file("settings.json"), "");

    EXPECT_TRUE(w.close());
    const auto document = nlohmann::ordered_json::parse(f.read_data_file("settings.json"));
    // The whole document is written, not just values that differ from the defaults. A setting that
    // is added or removed changes this count.
    EXPECT_EQ(document.size(), 24u);
    EXPECT_EQ(document["scan_mode"], SCAN_MODE_CONSERVATIVE);
    EXPECT_EQ(document["scan_root"], f.home.root().string());
    // A fresh document already carries the migration flag, so the next start does not treat it as
    // an old file and reset its scan mode.
    EXPECT_EQ(document["v09109_scan_mode_risk_order_applied"], true);
}

// Each case stores a settings file, opens a window on it and compares the settings that result
// after migration and presets, which can differ from what the file says.
TEST(MainWindowStartup, MigratedSettingsReachTheWindow) {
    struct Case {
        const char* name;
        nlohmann::ordered_json document;
        ScanMode mode;
        bool low, review, caution;
        std::string min_size;
    };
    // Marks all migration steps as done. A case built on this shows how current settings load, and
    // erasing one flag brings back just that step.
    nlohmann::ordered_json all_flags = {
        {"v067_caution_default_applied", true},      {"v071_scan_settings_simplified", true},
        {"v071_scan_settings_polish_applied", true}, {"v071_scan_settings_clarity_applied", true},
        {"v071_scan_settings_streamlined", true},    {"v076_quality_competitive_features", true},
        {"v076_artifact_coverage_features", true},   {"v09109_scan_mode_risk_order_applied", true}};
    // Works on a copy, so one case cannot change the flags of the next. update() overwrites keys
    // that exist and adds the others.
    auto with = [&](nlohmann::ordered_json extra) {
        nlohmann::ordered_json doc = all_flags;
        doc.update(extra);
        return doc;
    };
    // Without flags, "Comprehensive" falls back to conservative with low risk only, while the
    // unusable minimum size "letters" is kept as typed. With all flags set, comprehensive stays,
    // and its preset turns include_low back on although the file says false. Custom has no preset
    // to apply: with no categories stored it starts with low and review on and caution off.
    const Case cases[] = {
        {"old file without flags",
         {{"scan_mode", "Comprehensive"}, {"min_size_mb", "letters"}},
         ScanMode::conservative,
         true,
         false,
         false,
         "letters"},
        {"node modules before the risk-order step",
         [&] {
             auto doc = with({{"scan_mode", "Node modules only"}});
             // With this one flag gone the step runs and turns the stored mode into conservative.
             doc.erase("v09109_scan_mode_risk_order_applied");
             return doc;
         }(),
         ScanMode::conservative, true, false, false, "0"},
        {"current comprehensive takes its preset",
         with({{"scan_mode", "Comprehensive"}, {"include_low", false}}), ScanMode::comprehensive,
         true, true, true, "0"},
        {"custom without categories", with({{"scan_mode", "Custom"}}), ScanMode::custom, true, true,
         false, "0"},
    };
    for (const Case& c : cases) {
        // A fixture per case keeps the settings of one case out of the next. The file has to be in
        // place before open_window, which loads it.
        WindowFixture f;
        std::filesystem::create_directories(f.data_dir());
        f.home.file_with(DATA_FOLDER_IN_HOME + "/settings.json", c.document.dump());
        ClearvaneApp& w = f.open_window();
        EXPECT_EQ(w.settings().scan_mode, c.mode) << c.name;
        EXPECT_EQ(w.settings().include_low, c.low) << c.name;
        EXPECT_EQ(w.settings().include_review, c.review) << c.name;
        EXPECT_EQ(w.settings().include_caution, c.caution) << c.name;
        EXPECT_EQ(f.find<QLineEdit>("min_size_entry")->text().toStdString(), c.min_size) << c.name;
    }
}

// A workspace whose name is not valid text shows with a replacement character, but what is
// saved and scanned is the folder itself until the user types another path.
TEST(MainWindowStartup, AWorkspaceThatIsNotValidTextIsKeptExactlyUntilEdited) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names files in UTF-16: bytes that are not UTF-8 name no folder there";
#endif
    WindowFixture f;
    // The bytes E9 and FF do not form valid UTF-8 here. A hex escape in C++ takes in all hex
    // digits that follow it, so the "-" and the "/" after the escapes also end them; a letter from
    // a to f in that place would change the byte.
    const std::string exact = f.work.root().string() + "/caf\xE9-\xFF";
    f.work.file_with("caf\xE9-\xFF/web/package.json", "{}");
    f.work.file("caf\xE9-\xFF/web/node_modules/a.js", 10);
    // The project's own writer is used and not dump() as in the test above, because nlohmann's
    // dump() throws by default on a string that is not UTF-8.
    write_json_atomic(f.data_dir() / "settings.json",
                      nlohmann::ordered_json{{"scan_root", exact},
                                             {"v071_scan_settings_simplified", true},
                                             {"scan_mode", "Recommended"}});
    ClearvaneApp& w = f.open_window();
    QLineEdit* field = f.find<QLineEdit>("scan_root_entry");
    // U+FFFD stands in for bytes that could not be decoded, so the exact path cannot be rebuilt
    // from the field's text. The window has to keep it apart from what it shows.
    EXPECT_TRUE(field->text().contains(QChar(0xFFFD))) << field->text().toStdString();

    w.action("save_settings_action")->trigger();
    // Compared inside EXPECT_TRUE, so that a failure does not have to print a json string that is
    // not UTF-8.
    EXPECT_TRUE(read_json_file(f.data_dir() / "settings.json")["scan_root"] == exact);
    w.action("scan_action")->trigger();
    // Waits for the items as well as for the end of the run, because the next lines read the first
    // item.
    ASSERT_TRUE(wait_until([&] { return !w.scan_running() && !w.all_items().empty(); }));
    EXPECT_EQ(w.last_scan_root(), exact);
    EXPECT_EQ(w.all_items()[0].path, exact + "/web/node_modules");

    // Once the user types over it, the typed text is the workspace.
    field->setText(QString::fromStdString(f.home.root().string()));
    w.action("save_settings_action")->trigger();
    EXPECT_EQ(read_json_file(f.data_dir() / "settings.json")["scan_root"], f.home.root().string());
}

// The same keys are pressed in a text field and in the table. In a field they must leave the
// results alone; in the table they run the action. Ctrl+F is the exception and works from a field
// too.
TEST(MainWindowShortcuts, TextFieldsKeepTheirKeysExceptCtrlF) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.show();
    w.activateWindow();
    // Focus and shortcuts depend on an active window, so the key presses below mean nothing until
    // this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.finish_scan({make_item("/w/a", LOW_RISK, 30), make_item("/w/b", REVIEW_RISK, 20)});
    auto* search = f.find<QLineEdit>("search_entry");
    auto* age = f.find<QLineEdit>("min_age_entry");
    auto* tree = f.find<QTableView>("tree");

    press_key(search, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.selected_items().empty()) << "Ctrl+A in the filter belongs to the field";
    // Ctrl+R in a field reaches the scan action, which leaves the key to the field.
    const QString before = status_text(w);
    // The status line is compared as well as the running flag, so a scan that was refused with a
    // message would also be noticed.
    press_key(f.find<QLineEdit>("scan_root_entry"), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(w.scan_running());
    EXPECT_EQ(status_text(w), before);

    press_key(tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.selected_items().size(), 2u);
    EXPECT_EQ(status_text(w), QStringLiteral("Selected all 2 visible item(s)."));

    // Ctrl+A has just selected both rows, so the shortcut for review rows finds its single row
    // selected and deselects it.
    press_key(tree, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(status_text(w), QStringLiteral("Deselected all 1 visible review needed item(s)."));

    age->setText(QStringLiteral("5"));
    // Pressed in the age field, Ctrl+F moves the focus to the results filter.
    press_key(age, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(status_text(w),
              QStringLiteral("Results filter focused. Type to narrow the current scan."));
    EXPECT_EQ(QApplication::focusWidget(), search);
}

TEST(MainWindowShortcuts, AFailingOperationShowsTheShortcutError) {
    WindowFixture f;
    f.open_window();
    // Makes the folder dialog fail with this text, which must come back at the end of the error
    // message.
    f.dialogs->folder_failure = "disk gone";
    // In a text field Ctrl+O belongs to the field: the operation does not run.
    press_key(f.find<QLineEdit>("search_entry"), Qt::Key_O, Qt::ControlModifier);
    // No recorded start folder means that the dialog was never asked for, so the failure had no
    // chance to occur.
    EXPECT_TRUE(f.dialogs->folder_starts.empty());
    EXPECT_TRUE(f.dialogs->errors.empty());

    press_key(f.find<QTableView>("tree"), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(f.dialogs->errors.size(), 1u);
    EXPECT_EQ(f.dialogs->errors[0], QStringLiteral("Shortcut action failed:\n\ndisk gone"));
}

// A close request during a cleanup is refused with a message and writes no settings. The same
// request succeeds once the run has ended.
TEST(MainWindowClose, ARunningCleanupKeepsTheWindowOpen) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.show();
    auto transfer = std::make_shared<FakeTransfer>(f.home.path("bin"));
    // The held transfer keeps the run going until release(), so the close below is sure to meet a
    // running cleanup. It has to be held and handed to the controller before start().
    transfer->hold();
    w.cleanup_controller()->set_transfer(transfer);
    ASSERT_TRUE(w.cleanup_controller()->start({dist_item(f.work, "app")}, f.work.root()));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(f.dialogs->infos.size(), 1u);
    EXPECT_TRUE(f.dialogs->infos[0].startsWith(QStringLiteral("Cleanup is in progress.")));
    // The refused close must stop before the step that saves the settings.
    EXPECT_EQ(f.read_data_file("settings.json"), "");

    transfer->release();
    // The run ends on its own time after the release, and a close that came too early would be
    // refused again.
    ASSERT_TRUE(wait_until([&] { return !w.cleanup_running(); }));
    EXPECT_TRUE(w.close());
    EXPECT_NE(f.read_data_file("settings.json"), "");
}

TEST(MainWindowWorkers, AFailingHandlerIsLoggedAndLaterResultsStillArrive) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // Posted from a worker thread through the window's channel, as the scan worker does.
    auto* channel = w.findChild<ui::WorkerChannel*>(QStringLiteral("worker_channel"));
    ASSERT_NE(channel, nullptr);
    // The thread gets its own copy of the link. Its handlers are run later by the window, so the
    // exception is thrown there and not in this thread, where it would end the program.
    std::thread worker([link = channel->link()] {
        link->post("explode", [] { throw std::runtime_error("handler broke"); });
        link->post("cleanup_progress", [] {});
    });
    // After the join both messages are posted, with the failing one first. They are handled while
    // wait_until runs.
    worker.join();

    ASSERT_TRUE(wait_until([&] {
        return status_text(w) == QStringLiteral(
                                     "Internal error processing 'explode'. See the crash log and "
                                     "Activity Log.");
    }));
    const std::string crash = f.read_data_file("logs/crash_log.txt");
    EXPECT_NE(crash.find(" queue dispatch error ---"), std::string::npos);
    EXPECT_NE(crash.find("std::runtime_error: handler broke"), std::string::npos);
    const std::string events = f.read_data_file("logs/clearvane_events.jsonl");
    // This searches for the raw text of the line, so it depends on the key order and the spaces
    // after colons and commas as well as on the values.
    EXPECT_NE(
        events.find(
            R"("event_type": "queue_dispatch_error", "payload": {"kind": "explode", "error": "handler broke"})"),
        std::string::npos);

    // The scan's progress still reaches the status line afterwards.
    std::atomic<bool> release{false};
    // Replaces the scan with one that reports progress once and then waits for the flag. The
    // progress text can be checked while the scan is certain to be running. The flag is captured
    // by reference and lives on this test's stack.
    w.scan_session().set_scan_function(
        [&release](const std::filesystem::path&, const std::set<std::string>&, const CancelFlag&,
                   const ProgressCallback& progress, const ScanOptions&) {
            // The count 1234 must appear with a thousands separator, as 1,234.
            progress(1234, "/w/deep");
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::vector<CleanupItem>{};
        });
    w.action("scan_action")->trigger();
    EXPECT_TRUE(wait_until([&] {
        return status_text(w) ==
               QStringLiteral("Scanning... 1,234 folders checked. Current: /w/deep");
    }));
    // Without this the scan function would loop forever.
    release.store(true);
    // The scan must be over before the test returns, because its function still reads the local
    // flag.
    EXPECT_TRUE(wait_until([&] { return !w.scan_running(); }));
}

TEST(MainWindowShortcuts, ActionsCarryApplicationWideShortcuts) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    QAction* scan = w.action("scan_action");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->shortcutContext(), Qt::ApplicationShortcut);
    // shortcuts() is the full list of an action's keys. F5 must be in it, and its Ctrl and Shift
    // variants must not be.
    EXPECT_TRUE(scan->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    EXPECT_FALSE(scan->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F5)));
    EXPECT_FALSE(scan->shortcuts().contains(QKeySequence(Qt::SHIFT | Qt::Key_F5)));
    const std::pair<const char*, QKeySequence> bindings[] = {
        {"browse_action", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"focus_filter_action", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"select_all_action", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"select_low_action", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"select_review_action", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {"cleanup_action", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"export_csv_action", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"insights_action", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"activity_log_action", QKeySequence(Qt::CTRL | Qt::Key_G)},
    };
    // shortcut() returns the first key of an action, so further keys on these actions are not
    // checked here. The name is added to each failure because the loop shares its lines.
    for (const auto& [name, keys] : bindings) {
        QAction* found = w.action(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->shortcut(), keys) << name;
        EXPECT_EQ(found->shortcutContext(), Qt::ApplicationShortcut) << name;
    }
}

#ifndef _WIN32
// A user who never deleted anything has no Trash yet: the folder is made and opened instead
// of an error.
TEST(MainWindowRecycleBin, AMissingTrashFolderIsCreatedAndOpened) {
    WindowFixture f;
    // The data folder lies in the test's home and does not exist yet. The variable has to be set
    // before the action runs, since the Trash is looked up below it.
    const std::filesystem::path data = f.home.root() / "data";
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    ClearvaneApp& w = f.open_window();
    // The first trigger meets no folder and has to make it; the second meets the one just made.
    // Both must open it without an error, hence two entries below.
    w.action("open_recycle_bin_action")->trigger();
    w.action("open_recycle_bin_action")->trigger();
    EXPECT_TRUE(f.dialogs->errors.empty());
    const std::filesystem::path files = data / "Trash" / "files";
    ASSERT_EQ(f.dialogs->opened.size(), 2u);
    EXPECT_EQ(f.dialogs->opened[0], files);
    EXPECT_TRUE(std::filesystem::is_directory(files));
}
#endif

// The action buttons explain themselves through Qt's own tooltips (shown after the
// platform's delay, hidden on leave or press), themed by the application stylesheet.
TEST(ToolTipTest, TheActionButtonsCarryStandardThemedTooltips) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    // The cleanup text takes the bin's name from recycle_bin_text(), so the expectation follows
    // the name used on the platform.
    const std::vector<std::pair<const char*, QString>> expected = {
        {"copy_path_button",
         QStringLiteral("Copy the highlighted candidate's full path to the clipboard. This does "
                        "not copy, move, or delete files.")},
        {"export_report_button",
         QStringLiteral("Export the current scan results as a CSV report for audit, review, "
                        "support, or manual inspection. This does not change files.")},
        {"clear_scan_button", QStringLiteral("Clear the current scan results from the table. "
                                             "This does not move, delete, or modify files.")},
        {"cleanup_button",
         QStringLiteral("Open the final dry-run preview. Nothing moves to the %1 until you "
                        "approve that preview.")
             .arg(ui::recycle_bin_text())},
    };
    for (const auto& [name, text] : expected) {
        auto* button = w.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), text) << name;
    }
    // Checks that the stylesheet has a rule for tool tips, not what the rule sets.
    EXPECT_TRUE(ui::application_stylesheet().contains(QStringLiteral("QToolTip {")));
}

TEST(StatCards, ALongRiskMixIsDrawnSmallerInsteadOfCutOff) {
    // How text fits depends on the fonts that are installed, so the sizes below cannot be checked
    // without them.
    if (running_under_wine()) GTEST_SKIP() << WINE_HAS_NO_WINDOWS_FONTS;
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.setStyleSheet(ui::application_stylesheet());  // the program's 14 pt stat values
    w.resize(1536, 940);
    w.show();
    std::vector<CleanupItem> items;
    for (const auto& [risk, count] :
         {std::pair{LOW_RISK, 120}, std::pair{REVIEW_RISK, 45}, std::pair{HIGH_RISK, 3}}) {
        for (int i = 0; i < count; ++i) {
            items.push_back(make_item("/w/" + risk_text(risk) + std::to_string(i), risk, 10));
        }
    }
    // Adds the fourth part of the text. The item keeps its low risk, so the count of low items
    // stays 120.
    items.front().long_path_warning = true;
    w.finish_scan(std::move(items));
    // Lets the pending layout run, so the label has its final width before its fit is measured.
    // The same is needed after the resize below.
    QApplication::processEvents();
    auto* mix = f.find<ui::FittingLabel>("stat_risk");
    ASSERT_EQ(mix->text(),
              QStringLiteral("120 low \u2022 45 review \u2022 3 caution \u2022 1 long-path"));
    // fitted_font() is the font used for drawing, while font() stays as the stylesheet set it, so
    // the two can be compared.
    EXPECT_LT(mix->fitted_font().pointSizeF(), mix->font().pointSizeF());
    EXPECT_FALSE(mix->text_cut()) << "the whole mix fits the card at the default size";
    // The line is broken at a bullet between two parts, and that bullet is dropped.
    EXPECT_EQ(mix->fitted_lines(), (QStringList{QStringLiteral("120 low \u2022 45 review"),
                                                QStringLiteral("3 caution \u2022 1 long-path")}));
    w.resize(1920, 940);
    QApplication::processEvents();
    EXPECT_EQ(mix->fitted_lines(), QStringList{mix->text()}) << "one line where there is room";
    auto* found = f.find<ui::FittingLabel>("stat_found");
    EXPECT_EQ(found->fitted_font().pointSizeF(), found->font().pointSizeF())
        << "short values keep the card's font";

    // Narrower than the smallest font allows: cut, and the whole text is the tool tip.
    ui::FittingLabel narrow(mix->text());
    narrow.resize(60, 30);
    narrow.show();
    EXPECT_TRUE(narrow.text_cut());
    // Shrinking stops at 9 points. What does not fit at that size is cut, not made smaller.
    EXPECT_EQ(narrow.fitted_font().pointSizeF(), 9.0);
    // grab() paints the label at once, without waiting for the event loop. The tool tip is read
    // after this paint, and the one after the second resize must remove it again.
    narrow.grab();
    EXPECT_EQ(narrow.toolTip(), mix->text());
    narrow.resize(2000, 30);
    narrow.grab();
    EXPECT_FALSE(narrow.text_cut());
    EXPECT_TRUE(narrow.toolTip().isEmpty());
}

}  // namespace
}  // namespace clearvane::testing
