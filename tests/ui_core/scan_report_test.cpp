// The scan report writer needs no application object.
#include "ui_core/scan_report.hpp"
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "core/rules.hpp"
#include "scanner/walk.hpp"
#include "support/scan_report_fixture.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::ui {
namespace {

namespace fs = std::filesystem;
using clearvane::testing::fake_verdict;
using clearvane::testing::fixture_items;
using clearvane::testing::FIXTURE_ROWS;
using clearvane::testing::HEADER;
using clearvane::testing::names_in;
using clearvane::testing::read_file_bytes;
using clearvane::testing::TempTree;

// Only a comma, a double quote, a carriage return or a line feed forces quotes; semicolons and
// single quotes pass through as they are. A quote inside the field is doubled and the whole field
// wrapped, so say "hi" comes out as "say ""hi""".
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
    // The verdict callback notes each path it is asked about. Comparing that list with the fixture
    // order shows that both items are judged exactly once and in input order, which the file bytes
    // alone could not tell.
    const auto summary = write_scan_report(target, fixture_items(), [&](const CleanupItem& item) {
        asked.push_back(item.path);
        return fake_verdict(item);
    });
    // The three leading bytes are the UTF-8 byte order mark, which goes ahead of the header.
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
    // Stands in for the final rename. It reads the source file first, because that file must be
    // gone once the failed write has returned, and then throws the error a locked target would
    // give.
    const ReplaceFile locked = [&](const fs::path& from, const fs::path& to) {
        temp_was_complete = read_file_bytes(from) == "\xEF\xBB\xBF" + HEADER + FIXTURE_ROWS;
        throw fs::filesystem_error("cannot rename", from, to,
                                   std::make_error_code(std::errc::permission_denied));
    };
    try {
        write_scan_report(target, fixture_items(), fake_verdict, locked);
        FAIL() << "the write should fail";
    } catch (const ScanReportError& error) {
        // The code of the rename error must survive the wrapping into ScanReportError, since
        // is_permission_failure judges by that code and not by the message.
        EXPECT_TRUE(is_permission_failure(error.code()));
        EXPECT_NE(std::string(error.what()).find("scan.csv"), std::string::npos) << error.what();
    }
    // The flag is still false if the replacement was never called, so this also proves that the
    // injected function ran.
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
    // The folder exists while its item is built and is deleted only afterwards, so the item
    // describes something that was there at scan time but not at export time.
    const CleanupItem gone = item_from_path(tree.dir("proj/gone/node_modules"), rule);
    const CleanupItem outside = item_from_path(tree.path("other/node_modules"), rule);
    fs::remove_all(tree.path("proj/gone"));

    const fs::path target = tree.path("scan.csv");
    // Only proj counts as the scanned folder. other/node_modules still exists and is laid out like
    // the accepted one, so its location is what blocks it.
    write_scan_report(target, {kept, gone, outside}, cleanup_time_verdict(tree.path("proj")));
    const std::string text = read_file_bytes(target);
    const std::vector<std::string> endings = {
        ",Validated.\r\n",
        ",BLOCKED: Path no longer exists.\r\n",
        ",BLOCKED: Refused: target is outside the folder that was scanned.\r\n",
    };
    // Each search starts where the last ending stopped, so the endings must appear in item order;
    // swapped rows would make a later search fail. The last position must equal the text size,
    // which rules out a fourth row.
    std::size_t from = 0;
    for (const auto& ending : endings) {
        const std::size_t at = text.find(ending, from);
        ASSERT_NE(at, std::string::npos) << ending << " in\n" << text;
        from = at + ending.size();
    }
    EXPECT_EQ(from, text.size());
}

TEST(ScanReportWriter, ClassifiesFailures) {
    // Both permission_denied and operation_not_permitted count as a locked file; a full disk or a
    // bad folder does not, because the advice to close Excel would not help there.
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
    EXPECT_EQ(scan_report_status_text({fs::path("/tmp/a.csv"), 1234567, 0}),
              "Scan report exported: /tmp/a.csv (1,234,567 row(s))");
    EXPECT_EQ(scan_report_status_text({fs::path("r.csv"), 1, 0}),
              "Scan report exported: r.csv (1 row(s))");
}

}  // namespace
}  // namespace clearvane::ui
