/*
 * Checks the texts the activity-log window shows: the kind of a record, its one-line summary and
 * its multi-line detail. Records come from the fixture's record() helper, which supplies kind and
 * payload, or from raw log lines written with write_log() and read back through the loader, so
 * that broken bytes take the same path as a real log. Expected texts are spelled out in full, so a
 * changed word, space or line break in the formatter fails here. Bullets and dashes appear as
 * UTF-8 byte escapes.
 */
#include "ui_text/activity_log_texts.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/storage_fixture.hpp"

namespace clearvane {
namespace {

using nlohmann::ordered_json;

// The activity-log window's texts for records as the log holds them.
class ActivityLogTextsTest : public testing::ActivityLogFixture {};

// One row of the summary table: the record goes in, the exact line must come out, and the name
// only labels a failure.
struct SummaryCase {
    const char* name;
    EventRecord record;
    std::string summary;
};

// Runs the table first, then the cases that need more than an equality check: bytes that are not
// UTF-8, the fallback kind, and the shortening of long lines.
TEST_F(ActivityLogTextsTest, SummariesForEveryKind) {
    // Has no event_type, so its summary is the payload written as JSON. Key b stands before a to
    // show that the log's own order is kept rather than sorted, and the two-byte letter must come
    // out as it is, not as an escape.
    ordered_json no_kind = {{"timestamp", "t"}, {"payload", {{"b", "\xC3\xA9"}, {"a", 1}}}};
    // A kind without a sentence of its own, with a payload whose JSON runs well past 200
    // characters, used below to check the cut.
    ordered_json long_other =
        record("update_check", {{"status", "error"}, {"error", std::string(200, 'e')}});
    // Missing counts read as 0 and missing text as empty. Numbers too large for their type stop at
    // its limit instead of wrapping: 2.2e46 items become 9223372036854775807, and 1e300 bytes
    // become 2^64 / 2^50 = 16384.00 PB. Negative bytes show as 0 B. For cleanup items the action
    // outranks ok, so failed_no_change reads as failed even with ok true. Older records carry
    // success_count in place of moved_count.
    const SummaryCase cases[] = {
        {"scan", record("scan", {{"root", "/w"}, {"items_found", 3}, {"bytes_found", 1536}}),
         "Found 3 item(s), 1.50 KB, in /w"},
        {"scan without counts", record("scan", ordered_json::object()),
         "Found 0 item(s), 0 B, in "},
        {"scan with counts out of range",
         record("scan", {{"root", "/w"}, {"items_found", 2.2e46}, {"bytes_found", 1e300}}),
         "Found 9223372036854775807 item(s), 16384.00 PB, in /w"},
        {"preview with a negative count out of range",
         record("cleanup_preview", {{"selected_count", -1e40}, {"selected_bytes", -5.0}}),
         "Previewed -9223372036854775808 selected item(s), 0 B."},
        {"preview",
         record("cleanup_preview", {{"selected_count", 1234}, {"selected_bytes", 1048576}}),
         "Previewed 1234 selected item(s), 1.00 MB."},
        {"cleanup with manifest",
         record("cleanup", {{"moved_count", 2},
                            {"skipped_count", 1},
                            {"blocked_count", 0},
                            {"failed_count", 4},
                            {"bytes_removed", 2048},
                            {"manifest_json", "/m/cleanup_1.json"}}),
         "Moved 2 item(s), skipped 1, blocked 0, failed 4, reclaimed 2.00 KB. Manifest saved."},
        {"cleanup, older spelling, no manifest",
         record("cleanup", {{"success_count", 5}, {"manifest_json", ""}}),
         "Moved 5 item(s), skipped 0, blocked 0, failed 0, reclaimed 0 B."},
        {"item moved",
         record("cleanup_item", {{"path", "/w/node_modules"},
                                 {"category", "Node"},
                                 {"ok", true},
                                 {"action", "moved"}}),
         "Moved: Node \xE2\x80\xA2 /w/node_modules"},
        {"item not confirmed", record("cleanup_item", {{"path", "/p"}, {"ok", false}}),
         "No confirmed change: cleanup target \xE2\x80\xA2 /p"},
        {"item skipped",
         record(
             "cleanup_item",
             {{"path", "/p"}, {"category", "C"}, {"ok", false}, {"action", "skipped_no_change"}}),
         "Skipped; no change made: C \xE2\x80\xA2 /p"},
        {"item blocked",
         record("cleanup_item",
                {{"path", "/p"}, {"category", "C"}, {"action", "blocked_no_change"}}),
         "Blocked; no change made: C \xE2\x80\xA2 /p"},
        {"item failed",
         record("cleanup_item",
                {{"path", "/p"}, {"category", "C"}, {"ok", true}, {"action", "failed_no_change"}}),
         "Failed; no confirmed change: C \xE2\x80\xA2 /p"},
        {"restore with manifest",
         record("restore", {{"restored_count", 3},
                            {"skipped_count", 1},
                            {"failed_count", 0},
                            {"bytes_restored", 3072},
                            {"manifest_json", "/m/restore_1.json"}}),
         "Restored 3 item(s), skipped 1, failed 0, 3.00 KB back in place. Manifest saved."},
        {"restore without manifest", record("restore", {{"manifest_json", ""}}),
         "Restored 0 item(s), skipped 0, failed 0, 0 B back in place."},
        {"item restored",
         record("restore_item",
                {{"path", "/w/node_modules"}, {"category", "Node"}, {"status", "restored"}}),
         "Restored: Node \xE2\x80\xA2 /w/node_modules"},
        {"item not restored, skipped",
         record("restore_item", {{"path", "/p"}, {"category", "C"}, {"status", "skipped"}}),
         "Skipped; no change made: C \xE2\x80\xA2 /p"},
        {"item not restored, failed",
         record("restore_item", {{"path", "/p"}, {"status", "failed"}}),
         "Failed; not restored: cleanup target \xE2\x80\xA2 /p"},
        {"no event type", no_kind, "{\"b\": \"\xC3\xA9\", \"a\": 1}"},
        {"other kind", record("manifest_error", {{"error", "disk full"}}),
         "{\"error\": \"disk full\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(summarize_event_record(c.record), c.summary) << c.name;

    // Bytes that are not UTF-8 (a hand-edited line, a path in another encoding) show as
    // U+FFFD in every text meant for the screen.
    write_log(
        "{\"event_type\": \"sc\xFF\", \"payload\": {}}\n"
        "{\"timestamp\": \"t\xC3\", \"event_type\": \"scan\", "
        "\"payload\": {\"root\": \"/w/\xE9t\xE9\"}}\n"
        "{\"timestamp\": \"t\", \"event_type\": \"cleanup_item\", "
        "\"payload\": {\"path\": \"/p\xFE\", \"category\": \"C\x80\"}}\n");
    // Loading has to survive the bad bytes: the three lines come back as three records in the
    // order they were written. The size is asserted first because the checks below index into the
    // result.
    const auto odd = load_recent_event_records(std::nullopt);
    ASSERT_EQ(odd.size(), 3u);
    // U+FFFD in UTF-8. One stray byte gives one such character, so the root with two stray bytes
    // around a t shows two of them.
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(event_kind(odd[0]), "sc" + fffd);
    EXPECT_EQ(summarize_event_record(odd[1]), "Found 0 item(s), 0 B, in /w/" + fffd + "t" + fffd);
    // This record has neither action nor ok, which reads as no confirmed change. Both the category
    // and the path carry a stray byte, and both are replaced.
    EXPECT_EQ(summarize_event_record(odd[2]),
              "No confirmed change: C" + fffd + " \xE2\x80\xA2 /p" + fffd);
    // The detail is searched for parts rather than compared whole; the time must still be followed
    // by its line break and the path must be repaired here too.
    EXPECT_NE(format_event_detail(odd[2]).find("Time: t\n"), std::string::npos);
    EXPECT_NE(format_event_detail(odd[2]).find("Path: /p" + fffd), std::string::npos);

    // A record without a type still needs a kind to show, so it gets the general word.
    EXPECT_EQ(event_kind(no_kind), "event");
    EXPECT_EQ(event_kind(record("scan", {})), "scan");
    const std::string shortened = summarize_event_record(long_other);
    // The limit is 120 characters while size() counts bytes. The extra 2 leave room for one
    // three-byte character among them: 119 + 3 = 122.
    EXPECT_LE(shortened.size(), 120u + 2u);
    // rfind with position 0 matches at the start or not at all, so this is a prefix test: the cut
    // takes the end of the JSON and keeps its beginning.
    EXPECT_EQ(shortened.rfind("{\"status\": \"error\"", 0), 0u);

    // 151 characters of path. Here the path is shortened inside the sentence, so the counts in
    // front of it stay readable.
    const std::string long_root = "/" + std::string(150, 'r');
    const std::string scan_summary =
        summarize_event_record(record("scan", {{"root", long_root}, {"items_found", 1}}));
    EXPECT_EQ(scan_summary.rfind("Found 1 item(s), 0 B, in /rrr", 0), 0u);
    // What follows the fixed words must be under 95 bytes, although the root alone has 151.
    EXPECT_LT(scan_summary.size(), std::string("Found 1 item(s), 0 B, in ").size() + 95);
}

// Compares whole detail texts for a cleanup, first with the current fields and then with the older
// ones, since logs may hold both.
TEST_F(ActivityLogTextsTest, CleanupDetailListsCountsManifestsAndRows) {
    // Mixes filled and empty fields to show what is left out. The empty manifest_csv gives no line
    // and the empty failed_items no section, while a failed_count of 0 is still printed. 10240
    // bytes / 1024 gives 10.00 KB.
    const EventRecord cleanup = record(
        "cleanup", {{"moved_count", 1},
                    {"skipped_count", 1},
                    {"blocked_count", 1},
                    {"failed_count", 0},
                    {"bytes_removed", 10240},
                    {"cleanup_mode", "detailed"},
                    {"manifest_json", "/m/cleanup_1.json"},
                    {"manifest_csv", ""},
                    {"moved_items",
                     {{{"path", "/w/node_modules"},
                       {"size", "10.00 KB"},
                       {"file_count", 7},
                       {"category", "Node"}}}},
                    {"skipped_items",
                     {{{"path", "/w/dist"}, {"category", "Build"}, {"note", "User said no"}}}},
                    {"blocked_items", {{{"path", "/w/.venv"}, {"note", ""}}}},
                    {"failed_items", ordered_json::array()}});
    // Skipped and blocked rows show the category in brackets, and a note follows a dash only when
    // it has text. The last row has no category and an empty note, so its brackets stay empty and
    // the dash is missing.
    EXPECT_EQ(format_event_detail(cleanup),
              "Cleanup result\n"
              "Time: 2026-03-01T09:15:02+00:00\n"
              "Moved to Recycle Bin/Trash: 1 item(s)\n"
              "Skipped by Windows/user: 1 item(s)\n"
              "Blocked by Clearvane safety checks: 1 item(s)\n"
              "Failed with no confirmed change: 0 item(s)\n"
              "Reclaimable size moved: 10.00 KB\n"
              "Cleanup mode: detailed\n"
              "Manifest JSON: /m/cleanup_1.json\n"
              "\n"
              "Moved items:\n"
              "\xE2\x80\xA2 /w/node_modules (10.00 KB, 7 file(s), Node)\n"
              "\n"
              "Skipped items (no change made by Clearvane):\n"
              "\xE2\x80\xA2 /w/dist (Build) \xE2\x80\x94 User said no\n"
              "\n"
              "Blocked items (no change made by Clearvane):\n"
              "\xE2\x80\xA2 /w/.venv ()");

    // The older shape: success_count stands for moved_count, and changed_items supplies the rows
    // because moved_items is empty. An empty list therefore has to fall through just like an
    // absent one.
    const EventRecord older = record(
        "cleanup",
        {{"success_count", 2},
         {"manifest_json", ""},
         {"moved_items", ordered_json::array()},
         {"changed_items", {{{"path", "/a"}, {"size", "1 B"}}, {{"path", "/b"}, {"note", "n"}}}}});
    // Fields a moved row lacks keep their place in the brackets: a blank size or category, and 0
    // file(s). The mode line stays with nothing after its colon, whereas the empty manifest path
    // drops its line.
    EXPECT_EQ(format_event_detail(older),
              "Cleanup result\n"
              "Time: 2026-03-01T09:15:02+00:00\n"
              "Moved to Recycle Bin/Trash: 2 item(s)\n"
              "Skipped by Windows/user: 0 item(s)\n"
              "Blocked by Clearvane safety checks: 0 item(s)\n"
              "Failed with no confirmed change: 0 item(s)\n"
              "Reclaimable size moved: 0 B\n"
              "Cleanup mode: \n"
              "\n"
              "Moved items:\n"
              "\xE2\x80\xA2 /a (1 B, 0 file(s), )\n"
              "\xE2\x80\xA2 /b (, 0 file(s), ) \xE2\x80\x94 n");
}

// Covers the remaining detail forms: the preview with its rows, the single cleanup target, the
// JSON form for other kinds, and the text for no record.
TEST_F(ActivityLogTextsTest, DetailsForPreviewItemOtherAndNothing) {
    EXPECT_EQ(
        format_event_detail(record(
            "cleanup_preview",
            {{"selected_count", 2},
             {"selected_bytes", 3 * 1024 * 1024},
             {"preview_items",
              {{{"path", "/w/a"}, {"size", "2.00 MB"}, {"category", "Node"}, {"risk", "Low Risk"}},
               {{"path", "/w/b"},
                {"size", "1.00 MB"},
                {"category", "Build"},
                {"risk", "Caution"}}}}})),
        "Cleanup preview\n"
        "Time: 2026-03-01T09:15:02+00:00\n"
        "Selected for preview: 2 item(s)\n"
        "Selected size: 3.00 MB\n"
        "\n"
        "Previewed items:\n"
        "\xE2\x80\xA2 /w/a (2.00 MB, Node, Low Risk)\n"
        "\xE2\x80\xA2 /w/b (1.00 MB, Build, Caution)");
    // With an empty payload the two totals remain as zeros, but the heading for previewed items
    // goes away together with its rows.
    EXPECT_EQ(format_event_detail(record("cleanup_preview", ordered_json::object())),
              "Cleanup preview\nTime: 2026-03-01T09:15:02+00:00\nSelected for preview: 0 item(s)\n"
              "Selected size: 0 B");

    // How the result line is chosen: a status with text is shown as it stands, and an empty or
    // absent status falls back to ok, which gives moved or not moved.
    const struct {
        ordered_json payload;
        std::string result;
    } items[] = {
        {{{"status", "skipped"}, {"ok", false}}, "skipped"},
        {{{"status", ""}, {"ok", true}}, "moved"},
        {{{"ok", false}}, "not moved"},
    };
    // The base payload holds neither status nor ok, so update() adds exactly the fields that the
    // case is about. The action is the same throughout and must not influence the result.
    for (const auto& item : items) {
        ordered_json payload = {{"path", "/w/x"},   {"category", "Caches"}, {"risk", "Low Risk"},
                                {"size", "5 B"},    {"file_count", 2},      {"note", "why"},
                                {"action", "moved"}};
        payload.update(item.payload);
        EXPECT_EQ(
            format_event_detail(record("cleanup_item", payload)),
            "Cleanup target detail\nTime: 2026-03-01T09:15:02+00:00\nAction: moved\nResult: " +
                item.result +
                "\nCategory: Caches\nRisk: Low Risk\nSize: 5 B\nFiles counted: 2\nNote: why\n"
                "Path: /w/x");
    }
    // An absent ok counts as false, so a bare record reads as not moved. Unlike the cleanup's
    // manifest lines, these labels stay even when their value is empty.
    EXPECT_EQ(
        format_event_detail(record("cleanup_item", ordered_json::object())),
        "Cleanup target detail\nTime: 2026-03-01T09:15:02+00:00\nAction: \nResult: not moved\n"
        "Category: \nRisk: \nSize: \nFiles counted: 0\nNote: \nPath: ");

    // Other kinds show the whole record, not just its payload, as indented JSON. Letters outside
    // ASCII must stay readable there.
    const EventRecord other = record("scan_error", {{"root", "/w"}, {"message", "gone \xC3\xA9"}});
    EXPECT_EQ(format_event_detail(other), dump_json_pretty(other));
    EXPECT_NE(format_event_detail(other).find("\"message\": \"gone \xC3\xA9\""), std::string::npos);
    // An empty object and a JSON null both mean that no record is chosen.
    EXPECT_EQ(format_event_detail(ordered_json::object()), "No event selected.");
    EXPECT_EQ(format_event_detail(ordered_json()), "No event selected.");
}

}  // namespace
}  // namespace clearvane
