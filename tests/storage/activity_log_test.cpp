/*
 * Exercises the activity log and the crash log: appending events, reading them back as records,
 * clearing, and behaviour when the file is damaged, missing, unwritable or not a regular file.
 * Tests write through log_event, or place raw bytes with write_log, and then compare either the
 * file's exact bytes or the records from load_recent_event_records. The byte comparisons count on
 * the fixture holding the clock still. The crash notifier is shared state that outlives a call, so
 * a test that sets one clears it before the captured local goes away.
 */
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
// Files are compared as raw bytes, so the expected text has to carry the platform's own line end.
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

class ActivityLogTest : public testing::ActivityLogFixture {};

TEST_F(ActivityLogTest, EventLineHasTheExactBytes) {
    // ordered_json keeps insertion order, which the byte comparison needs. The non-ASCII letter is
    // written as plain UTF-8, and the double quote in the path is escaped.
    log_event(EventKind::scan, ordered_json{{"root", "/home/j\xC3\xBCrgen/w\"s"},
                                            {"scan_mode", "Recommended"},
                                            {"items_found", 2},
                                            {"bytes_found", 3072},
                                            {"long_path_warnings", 0},
                                            {"custom_targets_enabled", false},
                                            {"custom_target_names", ordered_json::array()},
                                            {"exclude_entries", {"vendor", "/x"}}});
    log_event(EventKind::support_bundle_exported, ordered_json{{"path", "/b.zip"}});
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

// The words are what earlier versions wrote and what the log window reads back.
TEST(EventKinds, WordsBothWaysAndUnknownWords) {
    // Nothing ties this table to the enum, so a new kind has to be added here by hand to be
    // covered.
    const std::pair<EventKind, const char*> kinds[] = {
        {EventKind::scan, "scan"},
        {EventKind::scan_error, "scan_error"},
        {EventKind::scan_report_export, "scan_report_export"},
        {EventKind::cleanup_preview, "cleanup_preview"},
        {EventKind::cleanup_batch_fallback, "cleanup_batch_fallback"},
        {EventKind::cleanup_item, "cleanup_item"},
        {EventKind::cleanup, "cleanup"},
        {EventKind::restore_item, "restore_item"},
        {EventKind::restore, "restore"},
        {EventKind::manifest_error, "manifest_error"},
        {EventKind::update_check, "update_check"},
        {EventKind::update_queue_unknown_event, "update_queue_unknown_event"},
        {EventKind::update_queue_dispatch_error, "update_queue_dispatch_error"},
        {EventKind::queue_dispatch_error, "queue_dispatch_error"},
        {EventKind::settings_unreadable, "settings_unreadable"},
        {EventKind::support_bundle_exported, "support_bundle_exported"},
    };
    for (const auto& [kind, word] : kinds) {
        EXPECT_EQ(event_kind_text(kind), word);
        EXPECT_EQ(event_kind_from_text(word), kind) << word;
    }
    for (const char* unknown : {"", "Scan", "scan ", "event", "stress"}) {
        EXPECT_EQ(event_kind_from_text(unknown), std::nullopt) << unknown;
    }
}

TEST_F(ActivityLogTest, LoggingNeverFailsItsCaller) {
    // A file where the data folder should be: the event is lost without a word.
    tree_.file_with(fs::relative(data_dir(), tree_.root()).string(), "in the way");
    EXPECT_NO_THROW(log_event(EventKind::scan, ordered_json::object()));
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
    // 1500 per thread gives 3000 lines, and the filler makes each one longer than 300 bytes, so a
    // torn write would show as a wrong count, a line that does not parse or a changed note.
    constexpr int PER_THREAD = 1500;
    const std::string filler(300, 'x');
    auto writer = [&](const std::string& who) {
        for (int i = 0; i < PER_THREAD; ++i) {
            log_event(EventKind::cleanup_batch_fallback,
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
    // Index expected next from each thread: slot 0 for a, slot 1 for b. The threads may mix in any
    // way, but a lost, repeated or reordered event breaks the sequence.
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
    // Ten lines, ended by CRLF, LF or a lone CR. The array and the empty line are dropped like
    // broken JSON, since a record has to be an object, which leaves n = 1, n = 2, the bad byte,
    // the huge record and n = 3.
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

    // The limit counts lines before damaged ones are dropped: the last three are the truncated
    // line, n = 3 and the broken one, so one record remains. A limit of 4 also reaches the huge
    // record.
    const auto last_three = load_recent_event_records(3);
    ASSERT_EQ(last_three.size(), 1u);
    EXPECT_EQ(last_three[0]["payload"]["n"], 3);
    EXPECT_EQ(load_recent_event_records(4).size(), 2u);

    write_log(good1 + "\n" + "oops\n" + good2 + "\n");
    // No limit, zero and negative values read the whole log. With 2 the window holds oops and n =
    // 2, hence one record; 3 takes in n = 1 again, and 500 is more than there is.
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
    log_event(EventKind::cleanup_item, ordered_json{{"path", odd}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["payload"]["path"] == odd);
}

TEST_F(ActivityLogTest, ABrokenLineNeverSwallowsTheNextRecord) {
    // An earlier write that stopped part-way (disk full, power cut) left no line end.
    write_log(dump_json_line(record("scan", {{"n", 1}})) + EOL + "{\"timestamp\": \"2026-03-0");
    // The writer has to end the unfinished line first; otherwise this record would be glued to the
    // fragment and both would be lost to the reader.
    log_event(EventKind::scan, ordered_json{{"n", 2}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["payload"]["n"], 2);
}

#ifdef __linux__
TEST_F(ActivityLogTest, AWriteThatFailsPartWayIsCutOffAgain) {
    log_event(EventKind::scan, ordered_json{{"n", 1}});
    const std::string before = read_file_bytes(log_path());
    // A file-size limit a few bytes above the current size makes the next append fail
    // after a partial write, as a full disk does.
    struct sigaction ignore {};
    // SIGXFSZ ends the process by default. Ignored, it lets the write past the limit return an
    // error that the code under test can handle.
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // A copy, so the hard limit stays as it was and the soft one can be raised again afterwards.
    struct rlimit small = old_limit;
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so no fatal assertion may stand between here and the
    // restore: it would leave the test with the limit still set. Just 10 bytes of this record fit
    // before the append fails.
    log_event(EventKind::scan, ordered_json{{"n", 2}, {"blob", std::string(4096, 'x')}});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(read_file_bytes(log_path()), before);
    log_event(EventKind::scan, ordered_json{{"n", 3}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["payload"]["n"], 3);
}
#endif

#ifndef _WIN32
TEST_F(ActivityLogTest, AFifoInPlaceOfTheLogNeitherBlocksNorBreaksAnything) {
    fs::create_directories(log_path().parent_path());
    ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
    // No process has the other end open, so a plain blocking open of the FIFO would hang here and
    // in the read below.
    log_event(EventKind::scan, ordered_json{{"n", 1}});
    EXPECT_TRUE(load_recent_event_records().empty());
    EXPECT_TRUE(fs::is_fifo(log_path()));
}
#endif

TEST_F(ActivityLogTest, MissingLogReadsAsEmptyHistory) {
    EXPECT_TRUE(load_recent_event_records().empty());
    EXPECT_TRUE(load_recent_event_records(10).empty());
}

TEST_F(ActivityLogTest, ClearingRemovesOnlyTheActivityLog) {
    // With no log present, clearing succeeds quietly.
    EXPECT_NO_THROW(clear_activity_log_file());

    log_event(EventKind::scan, ordered_json::object());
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
    // A folder with something in it cannot be taken away by a plain remove, which forces the
    // failure.
    fs::create_directories(log_path() / "stuck");
    try {
        clear_activity_log_file();
        FAIL() << "clearing a folder-shaped log should fail";
    } catch (const std::runtime_error& error) {
        // rfind with start 0 tests for a prefix; the reason that follows it is not compared.
        EXPECT_EQ(std::string(error.what()).rfind("Could not clear activity log: ", 0), 0u)
            << error.what();
    }
    EXPECT_TRUE(fs::exists(log_path() / "stuck"));
}

TEST_F(ActivityLogTest, CrashEntriesCarryTheirHeaderAndNotifyTheDesktop) {
    std::string notified;
    set_crash_notifier([&](const std::string& text) { notified = text; });
    log_exception("ValueError", "bad value", "Traceback:\n  at scan()");
    // This text already ends in a newline and the entry keeps just that one, while the exception
    // line above gets its newline added.
    log_queue_dispatch_error("KeyError: 'kind'\n");
    set_crash_notifier({});

    const fs::path crash = data_dir() / "logs" / "crash_log.txt";
    // An entry is a blank line, a header with the time, the given trace and then "type: message".
    // Unlike the event timestamps, the header carries no UTC offset.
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

}  // namespace
}  // namespace clearvane
