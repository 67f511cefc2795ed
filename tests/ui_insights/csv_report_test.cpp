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
#include "support/scoped_home.hpp"
#include "support/temp_tree.hpp"
#include "ui/activity_log_texts.hpp"
#include "ui/dialog_service.hpp"

namespace clearvane::ui {
namespace {

namespace fs = std::filesystem;
using clearvane::testing::names_in;
using clearvane::testing::qt_app;
using clearvane::testing::read_file_bytes;
using clearvane::testing::ScopedHome;
using clearvane::testing::TempTree;

const std::string HEADER =
    "selected,risk,path_safety,longest_path_chars,long_path_truncated,long_path_note,category,"
    "type,size_bytes,size,file_count,age_days,modified,path,reason,cleanup_time_safety\r\n";

std::vector<CleanupItem> fixture_items() {
    CleanupItem first;
    first.path = "/work/app, v2/node_modules";
    first.rule_key = "node_modules";
    first.category = "Node modules";
    first.risk = REVIEW_RISK;
    first.item_type = ItemKind::folder;
    first.size_bytes = 1536;
    first.file_count = 1234;
    first.age_days = 3;
    first.reason = "Says \"rebuildable\"";
    first.selected = true;
    first.longest_path_chars = 57;

    CleanupItem second;
    second.path = "/work/caf\xC3\xA9/.DS_Store";
    second.rule_key = "os_junk";
    second.category = "OS metadata files";
    second.risk = LOW_RISK;
    second.item_type = ItemKind::file;
    second.size_bytes = 0;
    second.file_count = 0;
    second.age_days = -1;
    second.reason = "line one\nline two";
    second.long_path_warning = true;
    second.long_path_truncated = true;
    second.long_path_note = "Deep paths: 250 characters";
    second.longest_path_chars = 250;
    return {first, second};
}

const std::string FIXTURE_ROWS =
    "True,Review Needed,OK,57,False,,Node modules,Folder,1536,1.50 KB,1234,3,Unknown,"
    "\"/work/app, v2/node_modules\",\"Says \"\"rebuildable\"\"\",Validated.\r\n"
    "False,Low Risk,Long path,250,True,Deep paths: 250 characters,OS metadata files,File,0,0 B,0,"
    "-1,Unknown,/work/caf\xC3\xA9/.DS_Store,\"line one\nline two\","
    "BLOCKED: Path no longer exists.\r\n";

// Passes every candidate except the ".DS_Store" file.
std::pair<bool, std::string> fake_verdict(const CleanupItem& item) {
    if (item.path.ends_with(".DS_Store")) return {false, "Path no longer exists."};
    return {true, "Validated."};
}

TEST(CsvField, QuotesOnlyWhenNeeded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"lf\nhere", "\"lf\nhere\""},
        {"semi;colon 'quote'", "semi;colon 'quote'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(csv_field(in), out) << in;
}

TEST(ScanReportWriter, WritesExactBytesInResultOrder) {
    TempTree tree;
    const fs::path target = tree.path("reports/new/scan.csv");  // folders do not exist yet
    std::vector<std::string> asked;
    const auto summary = write_scan_report(target, fixture_items(), [&](const CleanupItem& item) {
        asked.push_back(item.path);
        return fake_verdict(item);
    });
    EXPECT_EQ(read_file_bytes(target), "\xEF\xBB\xBF" + HEADER + FIXTURE_ROWS);
    EXPECT_EQ(asked, (std::vector<std::string>{fixture_items()[0].path, fixture_items()[1].path}));
    EXPECT_EQ(summary.rows, 2u);
    EXPECT_EQ(summary.bytes_found, 1536u);
    EXPECT_EQ(summary.path, target);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"scan.csv"});
}

TEST(ScanReportWriter, ReplacesAnExistingReport) {
    TempTree tree;
    const fs::path target = tree.file_with("scan.csv", "old report");
    write_scan_report(target, fixture_items(), fake_verdict);
    EXPECT_EQ(read_file_bytes(target), "\xEF\xBB\xBF" + HEADER + FIXTURE_ROWS);
}

TEST(ScanReportWriter, LockedTargetKeepsOldFileAndLeavesNoTemporaryFile) {
    TempTree tree;
    const fs::path target = tree.file_with("scan.csv", "old report");
    bool temp_was_complete = false;
    const ReplaceFile locked = [&](const fs::path& from, const fs::path& to) {
        temp_was_complete = read_file_bytes(from) == "\xEF\xBB\xBF" + HEADER + FIXTURE_ROWS;
        throw fs::filesystem_error("cannot rename", from, to,
                                   std::make_error_code(std::errc::permission_denied));
    };
    try {
        write_scan_report(target, fixture_items(), fake_verdict, locked);
        FAIL() << "the write should fail";
    } catch (const ScanReportError& error) {
        EXPECT_TRUE(is_permission_failure(error.code()));
        EXPECT_NE(std::string(error.what()).find("scan.csv"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(temp_was_complete) << "the report is complete on disk before the rename";
    EXPECT_EQ(read_file_bytes(target), "old report");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"scan.csv"});
}

TEST(ScanReportWriter, FailingVerdictLeavesNoTemporaryFile) {
    TempTree tree;
    const fs::path target = tree.path("scan.csv");
    const CleanupVerdict broken = [](const CleanupItem&) -> std::pair<bool, std::string> {
        throw std::runtime_error("validation broke");
    };
    EXPECT_THROW(write_scan_report(target, fixture_items(), broken), std::runtime_error);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(names_in(target.parent_path()).empty());
}

TEST(ScanReportWriter, RealValidationJudgesEachRowAtExportTime) {
    TempTree tree;
    tree.file_with("proj/package.json", "{}");
    tree.file("proj/node_modules/lib/index.js", 10);
    tree.file_with("other/package.json", "{}");
    tree.file("other/node_modules/a.js", 5);
    const CleanupRule& rule = *find_rule("node_modules");
    const CleanupItem kept = item_from_path(tree.path("proj/node_modules"), rule);
    const CleanupItem gone = item_from_path(tree.dir("proj/gone/node_modules"), rule);
    const CleanupItem outside = item_from_path(tree.path("other/node_modules"), rule);
    fs::remove_all(tree.path("proj/gone"));

    const fs::path target = tree.path("scan.csv");
    write_scan_report(target, {kept, gone, outside}, cleanup_time_verdict(tree.path("proj")));
    const std::string text = read_file_bytes(target);
    const std::vector<std::string> endings = {
        ",Validated.\r\n",
        ",BLOCKED: Path no longer exists.\r\n",
        ",BLOCKED: Refused: target is outside the folder that was scanned.\r\n",
    };
    std::size_t from = 0;
    for (const auto& ending : endings) {
        const std::size_t at = text.find(ending, from);
        ASSERT_NE(at, std::string::npos) << ending << " in\n" << text;
        from = at + ending.size();
    }
    EXPECT_EQ(from, text.size());
}

TEST(ScanReportWriter, ClassifiesFailures) {
    EXPECT_TRUE(is_permission_failure(std::make_error_code(std::errc::permission_denied)));
    EXPECT_TRUE(is_permission_failure(std::make_error_code(std::errc::operation_not_permitted)));
    EXPECT_FALSE(is_permission_failure(std::make_error_code(std::errc::no_space_on_device)));
    EXPECT_FALSE(is_permission_failure(std::make_error_code(std::errc::not_a_directory)));
    EXPECT_EQ(scan_report_failure_message(true, "Permission denied: x.csv"),
              "Could not export the scan report because the file appears to be open or "
              "locked.\n\nClose Excel or any preview window using this file, then export "
              "again.\n\nPermission denied: x.csv");
    EXPECT_EQ(scan_report_failure_message(false, "disk full"),
              "Could not export the scan report:\n\ndisk full");
}

TEST(ScanReportWriter, StatusTextGroupsTheRowCount) {
    qt_app();
    EXPECT_EQ(scan_report_status_text({fs::path("/tmp/a.csv"), 1234567, 0}),
              "Scan report exported: /tmp/a.csv (1,234,567 row(s))");
    EXPECT_EQ(scan_report_status_text({fs::path("r.csv"), 1, 0}),
              "Scan report exported: r.csv (1 row(s))");
}

// Answers the export's questions without a modal loop and records what was shown.
class FakeDialogs : public DialogService {
  public:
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

    std::vector<EventRecord> export_events() {
        std::vector<EventRecord> found;
        for (const auto& record : load_recent_event_records()) {
            if (event_kind(record) == "scan_report_export") found.push_back(record);
        }
        return found;
    }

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
    EXPECT_TRUE(std::regex_match(dialogs.asked_initial.toStdString(),
                                 std::regex(R"(clearvane_scan_report_\d{8}_\d{6}\.csv)")))
        << dialogs.asked_initial.toStdString();
    EXPECT_EQ(dialogs.asked_filters, "CSV files (*.csv);;All files (*.*)");
    EXPECT_TRUE(dialogs.errors.empty());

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
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "rows", "bytes_found"}));
}

TEST_F(ExportTest, FailuresShowTheirMessageAndChangeNothingElse) {
    const fs::path existing = home.file_with("reports/scan.csv", "old report");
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
        dialogs.errors.clear();
        dialogs.save_answer = QString::fromStdString(c.answer);
        EXPECT_FALSE(export_scan_report(nullptr, dialogs, fixture_items(), fake_verdict, set_status,
                                        c.replace))
            << c.name;
        ASSERT_EQ(dialogs.errors.size(), 1u) << c.name;
        const std::string shown = dialogs.errors[0].toStdString();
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
