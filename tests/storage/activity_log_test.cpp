#include "storage/activity_log.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef __linux__
#include <signal.h>
#include <sys/resource.h>
#endif
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage_fixture.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::read_file_bytes;
using testing::StorageTest;

#ifdef _WIN32
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

class ActivityLogTest : public StorageTest {
  protected:
    fs::path log_path() const { return data_dir() / "logs" / "clearvane_events.jsonl"; }

    void write_log(const std::string& content) {
        fs::create_directories(log_path().parent_path());
        std::ofstream(log_path(), std::ios::binary) << content;
    }

    static EventRecord record(const std::string& kind, const ordered_json& payload) {
        return ordered_json{{"timestamp", "2026-03-01T09:15:02+00:00"},
                            {"app", "Clearvane"},
                            {"version", "1.0.1"},
                            {"event_type", kind},
                            {"payload", payload}};
    }
};

TEST_F(ActivityLogTest, EventLineHasTheExactBytes) {
    log_event("scan", ordered_json{{"root", "/home/j\xC3\xBCrgen/w\"s"},
                                   {"scan_mode", "Recommended"},
                                   {"items_found", 2},
                                   {"bytes_found", 3072},
                                   {"long_path_warnings", 0},
                                   {"custom_targets_enabled", false},
                                   {"custom_target_names", ordered_json::array()},
                                   {"exclude_entries", {"vendor", "/x"}}});
    log_event("support_bundle_exported", ordered_json{{"path", "/b.zip"}});
    EXPECT_EQ(
        read_file_bytes(log_path()),
        "{\"timestamp\": \"2026-03-01T09:15:02+00:00\", \"app\": \"Clearvane\", "
        "\"version\": \"1.0.1\", \"event_type\": \"scan\", \"payload\": {\"root\": "
        "\"/home/j\xC3\xBCrgen/w\\\"s\", \"scan_mode\": \"Recommended\", \"items_found\": 2, "
        "\"bytes_found\": 3072, \"long_path_warnings\": 0, \"custom_targets_enabled\": false, "
        "\"custom_target_names\": [], \"exclude_entries\": [\"vendor\", \"/x\"]}}" +
            EOL +
            "{\"timestamp\": \"2026-03-01T09:15:02+00:00\", \"app\": \"Clearvane\", "
            "\"version\": \"1.0.1\", \"event_type\": \"support_bundle_exported\", "
            "\"payload\": {\"path\": \"/b.zip\"}}" +
            EOL);
}

TEST_F(ActivityLogTest, LoggingNeverFailsItsCaller) {
    // A file where the data folder should be: the event is lost without a word.
    tree_.file_with(fs::relative(data_dir(), tree_.root()).string(), "in the way");
    EXPECT_NO_THROW(log_event("scan", ordered_json::object()));
    // The user is still told where the crash log was meant to go.
    std::string notified;
    set_crash_notifier([&](const std::string& text) { notified = text; });
    EXPECT_NO_THROW(log_exception("RuntimeError", "boom", ""));
    set_crash_notifier({});
    EXPECT_EQ(notified,
              "Clearvane encountered an unexpected error.\n\nA crash log was written to:\n" +
                  (data_dir() / "logs" / "crash_log.txt").string());
    EXPECT_TRUE(fs::is_regular_file(data_dir()));
    EXPECT_TRUE(load_recent_event_records().empty());
}

TEST_F(ActivityLogTest, TwoThreadsNeverInterleaveALine) {
    constexpr int PER_THREAD = 1500;
    const std::string filler(300, 'x');
    auto writer = [&](const std::string& who) {
        for (int i = 0; i < PER_THREAD; ++i) {
            log_event("cleanup_batch_fallback",
                      ordered_json{{"who", who}, {"index", i}, {"note", filler}});
        }
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();

    const std::string content = read_file_bytes(log_path());
    std::size_t lines = 0;
    for (char c : content) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 2u * PER_THREAD);
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u * PER_THREAD);
    int next[2] = {0, 0};
    for (const auto& r : records) {
        const auto& payload = r["payload"];
        ASSERT_EQ(payload["note"], filler);
        const int who = payload["who"] == "a" ? 0 : 1;
        // Each thread's own events stay in the order it wrote them.
        EXPECT_EQ(payload["index"], next[who]++);
    }
    EXPECT_EQ(next[0], PER_THREAD);
    EXPECT_EQ(next[1], PER_THREAD);
}

TEST_F(ActivityLogTest, ReaderSkipsDamagedLinesAndCountsThemTowardsTheLimit) {
    const std::string big(3 * 1024 * 1024, 'p');
    const std::string good1 = dump_json_line(record("scan", {{"n", 1}}));
    const std::string good2 = dump_json_line(record("scan", {{"n", 2}}));
    const std::string good3 = dump_json_line(record("scan", {{"n", 3}}));
    const std::string huge = dump_json_line(record("cleanup", {{"n", 4}, {"blob", big}}));
    write_log(good1 + "\r\n" + "not json at all\n" + "[1, 2, 3]\n" + "\n" + good2 + "\r" +
              "{\"payload\": \"bad\xFF byte\"}\n" + huge + "\n" + "{\"truncated\": \n" + good3 +
              "\n" + "{\"broken\"\n");

    const auto all = load_recent_event_records();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]["payload"]["n"], 1);
    EXPECT_EQ(all[1]["payload"]["n"], 2);
    // A raw byte that is not UTF-8 is kept as it is, like the writer's escape for it.
    EXPECT_TRUE(all[2]["payload"] == "bad\xFF byte");
    EXPECT_EQ(all[3]["payload"]["blob"].get_ref<const std::string&>().size(), big.size());
    EXPECT_EQ(all[4]["payload"]["n"], 3);

    const auto last_three = load_recent_event_records(3);
    ASSERT_EQ(last_three.size(), 1u);
    EXPECT_EQ(last_three[0]["payload"]["n"], 3);
    EXPECT_EQ(load_recent_event_records(4).size(), 2u);

    write_log(good1 + "\n" + "oops\n" + good2 + "\n");
    const struct {
        std::optional<std::int64_t> limit;
        std::size_t records;
    } limits[] = {{std::nullopt, 2}, {0, 2}, {-5, 2}, {1, 1}, {2, 1}, {3, 2}, {500, 2}};
    for (const auto& c : limits) {
        EXPECT_EQ(load_recent_event_records(c.limit).size(), c.records) << c.limit.value_or(-99);
    }
}

TEST_F(ActivityLogTest, OddNamesReadBackByteForByte) {
    const std::string odd = "/w/caf\xE9/\xFF\xFE";
    log_event("cleanup_item", ordered_json{{"path", odd}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["payload"]["path"] == odd);
}

TEST_F(ActivityLogTest, ABrokenLineNeverSwallowsTheNextRecord) {
    // An earlier write that stopped part-way (disk full, power cut) left no line end.
    write_log(dump_json_line(record("scan", {{"n", 1}})) + EOL + "{\"timestamp\": \"2026-03-0");
    log_event("scan", ordered_json{{"n", 2}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["payload"]["n"], 2);
}

#ifdef __linux__
TEST_F(ActivityLogTest, AWriteThatFailsPartWayIsCutOffAgain) {
    log_event("scan", ordered_json{{"n", 1}});
    const std::string before = read_file_bytes(log_path());
    // A file-size limit a few bytes above the current size makes the next append fail
    // after a partial write, as a full disk does.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    log_event("scan", ordered_json{{"n", 2}, {"blob", std::string(4096, 'x')}});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(read_file_bytes(log_path()), before);
    log_event("scan", ordered_json{{"n", 3}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["payload"]["n"], 3);
}
#endif

#ifndef _WIN32
TEST_F(ActivityLogTest, AFifoInPlaceOfTheLogNeitherBlocksNorBreaksAnything) {
    fs::create_directories(log_path().parent_path());
    ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
    log_event("scan", ordered_json{{"n", 1}});
    EXPECT_TRUE(load_recent_event_records().empty());
    EXPECT_TRUE(fs::is_fifo(log_path()));
}
#endif

TEST_F(ActivityLogTest, MissingLogReadsAsEmptyHistory) {
    EXPECT_TRUE(load_recent_event_records().empty());
    EXPECT_TRUE(load_recent_event_records(10).empty());
}

TEST_F(ActivityLogTest, ClearingRemovesOnlyTheActivityLog) {
    EXPECT_NO_THROW(clear_activity_log_file());

    log_event("scan", ordered_json::object());
    log_exception("ValueError", "bad", "");
    const fs::path manifest = manifests_dir() / "cleanup_1.json";
    std::ofstream(manifest) << "{}";
    clear_activity_log_file();
    EXPECT_FALSE(fs::exists(log_path()));
    EXPECT_TRUE(fs::exists(data_dir() / "logs" / "crash_log.txt"));
    EXPECT_TRUE(fs::exists(manifest));
    EXPECT_TRUE(load_recent_event_records().empty());
}

TEST_F(ActivityLogTest, ClearingThatFailsSaysWhy) {
    fs::create_directories(log_path() / "stuck");
    try {
        clear_activity_log_file();
        FAIL() << "clearing a folder-shaped log should fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not clear activity log: ", 0), 0u)
            << error.what();
    }
    EXPECT_TRUE(fs::exists(log_path() / "stuck"));
}

TEST_F(ActivityLogTest, CrashEntriesCarryTheirHeaderAndNotifyTheDesktop) {
    std::string notified;
    set_crash_notifier([&](const std::string& text) { notified = text; });
    log_exception("ValueError", "bad value", "Traceback:\n  at scan()");
    log_queue_dispatch_error("KeyError: 'kind'\n");
    set_crash_notifier({});

    const fs::path crash = data_dir() / "logs" / "crash_log.txt";
    std::string expected =
        "\n--- 2026-03-01T09:15:02 ---\nTraceback:\n  at scan()\nValueError: bad value\n"
        "\n--- 2026-03-01T09:15:02 queue dispatch error ---\nKeyError: 'kind'\n";
#ifdef _WIN32
    std::string crlf;
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    expected = crlf;
#endif
    EXPECT_EQ(read_file_bytes(crash), expected);
    EXPECT_EQ(notified,
              "Clearvane encountered an unexpected error.\n\nA crash log was written to:\n" +
                  crash.string());
}

struct SummaryCase {
    const char* name;
    EventRecord record;
    std::string summary;
};

TEST_F(ActivityLogTest, SummariesForEveryKind) {
    ordered_json no_kind = {{"timestamp", "t"}, {"payload", {{"b", "\xC3\xA9"}, {"a", 1}}}};
    ordered_json long_other =
        record("update_check", {{"status", "error"}, {"error", std::string(200, 'e')}});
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
        {"no event type", no_kind, "{\"b\": \"\xC3\xA9\", \"a\": 1}"},
        {"other kind", record("manifest_error", {{"error", "disk full"}}),
         "{\"error\": \"disk full\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(summarize_event_record(c.record), c.summary) << c.name;

    // Bytes that are not UTF-8 (a hand-edited line, a path in another encoding) show as
    // U+FFFD in every text meant for the screen.
    write_log("{\"event_type\": \"sc\xFF\", \"payload\": {}}\n"
              "{\"timestamp\": \"t\xC3\", \"event_type\": \"scan\", "
              "\"payload\": {\"root\": \"/w/\xE9t\xE9\"}}\n"
              "{\"timestamp\": \"t\", \"event_type\": \"cleanup_item\", "
              "\"payload\": {\"path\": \"/p\xFE\", \"category\": \"C\x80\"}}\n");
    const auto odd = load_recent_event_records(std::nullopt);
    ASSERT_EQ(odd.size(), 3u);
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(event_kind(odd[0]), "sc" + fffd);
    EXPECT_EQ(summarize_event_record(odd[1]), "Found 0 item(s), 0 B, in /w/" + fffd + "t" + fffd);
    EXPECT_EQ(summarize_event_record(odd[2]),
              "No confirmed change: C" + fffd + " \xE2\x80\xA2 /p" + fffd);
    EXPECT_NE(format_event_detail(odd[2]).find("Time: t\n"), std::string::npos);
    EXPECT_NE(format_event_detail(odd[2]).find("Path: /p" + fffd), std::string::npos);

    EXPECT_EQ(event_kind(no_kind), "event");
    EXPECT_EQ(event_kind(record("scan", {})), "scan");
    const std::string shortened = summarize_event_record(long_other);
    EXPECT_LE(shortened.size(), 120u + 2u);
    EXPECT_EQ(shortened.rfind("{\"status\": \"error\"", 0), 0u);

    const std::string long_root = "/" + std::string(150, 'r');
    const std::string scan_summary =
        summarize_event_record(record("scan", {{"root", long_root}, {"items_found", 1}}));
    EXPECT_EQ(scan_summary.rfind("Found 1 item(s), 0 B, in /rrr", 0), 0u);
    EXPECT_LT(scan_summary.size(), std::string("Found 1 item(s), 0 B, in ").size() + 95);
}

TEST_F(ActivityLogTest, CleanupDetailListsCountsManifestsAndRows) {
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

    const EventRecord older = record(
        "cleanup",
        {{"success_count", 2},
         {"manifest_json", ""},
         {"moved_items", ordered_json::array()},
         {"changed_items", {{{"path", "/a"}, {"size", "1 B"}}, {{"path", "/b"}, {"note", "n"}}}}});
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

TEST_F(ActivityLogTest, DetailsForPreviewItemOtherAndNothing) {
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
    EXPECT_EQ(format_event_detail(record("cleanup_preview", ordered_json::object())),
              "Cleanup preview\nTime: 2026-03-01T09:15:02+00:00\nSelected for preview: 0 item(s)\n"
              "Selected size: 0 B");

    const struct {
        ordered_json payload;
        std::string result;
    } items[] = {
        {{{"status", "skipped"}, {"ok", false}}, "skipped"},
        {{{"status", ""}, {"ok", true}}, "moved"},
        {{{"ok", false}}, "not moved"},
    };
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
    EXPECT_EQ(
        format_event_detail(record("cleanup_item", ordered_json::object())),
        "Cleanup target detail\nTime: 2026-03-01T09:15:02+00:00\nAction: \nResult: not moved\n"
        "Category: \nRisk: \nSize: \nFiles counted: 0\nNote: \nPath: ");

    const EventRecord other = record("scan_error", {{"root", "/w"}, {"message", "gone \xC3\xA9"}});
    EXPECT_EQ(format_event_detail(other), dump_json_pretty(other));
    EXPECT_NE(format_event_detail(other).find("\"message\": \"gone \xC3\xA9\""), std::string::npos);
    EXPECT_EQ(format_event_detail(ordered_json::object()), "No event selected.");
    EXPECT_EQ(format_event_detail(ordered_json()), "No event selected.");
}

}  // namespace
}  // namespace clearvane
