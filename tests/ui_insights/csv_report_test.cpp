/*
 * Runs the scan report export from save dialog to finished file, with a fake dialog service and a
 * scratch home folder, so no window opens and the activity log is the test's own. Each test sets
 * up the dialog answer, calls export_scan_report and compares the places where an export leaves a
 * trace: dialogs, status text, report file and log. An export that has no results, is cancelled or
 * fails must return false and leave the status untouched.
 */
#include "ui/csv_report.hpp"
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QString>

#include "core/rules.hpp"
#include "qt_app.hpp"
#include "scanner/walk.hpp"
#include "storage/activity_log.hpp"
#include "support/scan_report_fixture.hpp"
#include "support/scoped_home.hpp"
#include "support/temp_tree.hpp"
#include "ui/dialog_service.hpp"
#include "ui_text/activity_log_texts.hpp"

namespace clearvane::ui {
namespace {

namespace fs = std::filesystem;
using clearvane::testing::fake_verdict;
using clearvane::testing::fixture_items;
using clearvane::testing::FIXTURE_ROWS;
using clearvane::testing::HEADER;
using clearvane::testing::names_in;
using clearvane::testing::qt_app;
using clearvane::testing::read_file_bytes;
using clearvane::testing::ScopedHome;
using clearvane::testing::TempTree;

// Answers the export's questions without a modal loop and records what was shown.
class FakeDialogs : public DialogService {
  public:
    // Left empty, this stands for a cancelled dialog, which is the default for tests that do not
    // set it.
    QString save_answer;
    std::vector<QString> infos, errors;
    QString asked_title, asked_initial, asked_filters;
    int save_asked = 0;

    void present_info(QWidget*, const QString& text) override { infos.push_back(text); }
    void present_warning(QWidget*, const QString& text) override { errors.push_back(text); }
    void present_error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool present_yes_no(QWidget*, const QString&) override { return false; }
    QString present_folder_choice(QWidget*, const QString&) override { return {}; }
    QString present_save_file_choice(QWidget*, const QString& title, const QString& initial,
                                     const QString& filters) override {
        ++save_asked;
        asked_title = title;
        asked_initial = initial;
        asked_filters = filters;
        return save_answer;
    }
    void open_folder(const fs::path&) override {}
    void open_shell_location(const QString&) override {}
};

// A scratch home folder, so the activity log and "~" land inside the test's tree.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override { qt_app(); }

    // Other kinds of record are skipped, so the count covers export events alone, whatever else
    // the log holds.
    std::vector<EventRecord> export_events() {
        std::vector<EventRecord> found;
        for (const auto& record : load_recent_event_records()) {
            if (event_kind(record) == "scan_report_export") found.push_back(record);
        }
        return found;
    }

    // Order matters here: members are built from top to bottom and destroyed in reverse, so the
    // tree exists before home_env takes its root and goes away only after home_env is gone.
    TempTree home;
    ScopedHome home_env{home.root()};
    FakeDialogs dialogs;
    std::vector<QString> statuses;
    std::function<void(const QString&)> set_status = [this](const QString& text) {
        statuses.push_back(text);
    };
};

TEST_F(ExportTest, NoResultsShowsInformationWithoutAskingForAFile) {
    EXPECT_FALSE(export_scan_report(nullptr, dialogs, {}, fake_verdict, set_status));
    ASSERT_EQ(dialogs.infos.size(), 1u);
    EXPECT_EQ(dialogs.infos[0], "There are no scan results to export as a scan report.");
    EXPECT_EQ(dialogs.save_asked, 0);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ExportTest, CancelledDialogWritesNothing) {
    EXPECT_FALSE(export_scan_report(nullptr, dialogs, fixture_items(), fake_verdict, set_status));
    EXPECT_EQ(dialogs.save_asked, 1);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(export_events().empty());
}

TEST_F(ExportTest, WritesReportSetsStatusAndLogsEvent) {
    dialogs.save_answer = "~/reports/scan";  // no extension: the default one is added
    ASSERT_TRUE(export_scan_report(nullptr, dialogs, fixture_items(), fake_verdict, set_status));

    EXPECT_EQ(dialogs.asked_title, "Export Clearvane scan report");
    // regex_match must cover the whole string, so the suggestion is a bare file name without a
    // folder: the prefix, eight digits, an underscore, six digits and .csv.
    EXPECT_TRUE(std::regex_match(dialogs.asked_initial.toStdString(),
                                 std::regex(R"(clearvane_scan_report_\d{8}_\d{6}\.csv)")))
        << dialogs.asked_initial.toStdString();
    EXPECT_EQ(dialogs.asked_filters, "CSV files (*.csv);;All files (*.*)");
    EXPECT_TRUE(dialogs.errors.empty());

    // The answer "~/reports/scan" must have led here: the tilde expanded to the scratch home, the
    // folder created and the extension added.
    const fs::path written = home.root() / "reports" / "scan.csv";
    EXPECT_EQ(read_file_bytes(written), "\xEF\xBB\xBF" + HEADER + FIXTURE_ROWS);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0],
              QString::fromStdString("Scan report exported: " + written.string() + " (2 row(s))"));

    const auto events = export_events();
    ASSERT_EQ(events.size(), 1u);
    const auto& payload = events[0]["payload"];
    EXPECT_EQ(payload["path"], written.string());
    EXPECT_EQ(payload["rows"], 2);
    EXPECT_EQ(payload["bytes_found"], 1536);
    // Comparing the list of keys fixes both the set and the order: an extra field fails here, and
    // so would a JSON type that sorts its keys, because bytes_found would then come first.
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "rows", "bytes_found"}));
}

TEST_F(ExportTest, FailuresShowTheirMessageAndChangeNothingElse) {
    const fs::path existing = home.file_with("reports/scan.csv", "old report");
    // A plain file takes the place of a folder, so creating the report's parent folder fails
    // whatever rights the user has.
    home.file_with("not_a_folder", "x");
    struct Case {
        std::string name;
        std::string answer;
        ReplaceFile replace;
        std::string message_start;
    };
    const ReplaceFile locked = [](const fs::path& from, const fs::path& to) {
        throw fs::filesystem_error("cannot rename", from, to,
                                   std::make_error_code(std::errc::permission_denied));
    };
    const std::vector<Case> cases = {
        {"locked target", existing.string(), locked,
         "Could not export the scan report because the file appears to be open or locked.\n\n"
         "Close Excel or any preview window using this file, then export again.\n\n"},
        {"folder cannot be created",
         (home.root() / "not_a_folder" / "scan.csv").string(),
         {},
         "Could not export the scan report:\n\n"},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the count of one belongs to this case. Statuses and events
        // are left to pile up, and the checks after the loop cover both cases at once.
        dialogs.errors.clear();
        dialogs.save_answer = QString::fromStdString(c.answer);
        EXPECT_FALSE(export_scan_report(nullptr, dialogs, fixture_items(), fake_verdict, set_status,
                                        c.replace))
            << c.name;
        ASSERT_EQ(dialogs.errors.size(), 1u) << c.name;
        const std::string shown = dialogs.errors[0].toStdString();
        // With position 0, rfind tries only the start of the string, so this is a prefix check.
        // The reason after the prefix can differ between systems, so the next check asks only that
        // there is one.
        EXPECT_EQ(shown.rfind(c.message_start, 0), 0u) << c.name << ": " << shown;
        EXPECT_GT(shown.size(), c.message_start.size()) << c.name << ": the reason follows";
    }
    EXPECT_EQ(read_file_bytes(existing), "old report");
    EXPECT_EQ(names_in(existing.parent_path()), std::vector<std::string>{"scan.csv"});
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(export_events().empty());
}

}  // namespace
}  // namespace clearvane::ui
