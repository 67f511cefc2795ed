// Two Clearvane processes writing the same data folder at once: settings saves and activity
// log appends of a second process (storage_writer_helper) race with this one's.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "core/text.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "storage/json_files.hpp"
#include "storage/settings.hpp"
#include "storage_fixture.hpp"
#include "support/child_process.hpp"
#include "support/file_size_limit.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::ChildProcess;
using testing::read_file_bytes;

constexpr auto CHILD_DEADLINE = std::chrono::seconds(120);

class ConcurrentWritersTest : public testing::ActivityLogFixture {
  protected:
    static fs::path helper() { return testing::sibling_program("storage_writer_helper"); }
};

TEST_F(ConcurrentWritersTest, TwoProcessesSavingSettingsLeaveAValidDocumentEveryTime) {
    // Enough saves that two processes overlap many times (fewer under Wine, which is slower).
#ifdef _WIN32
    constexpr int SAVES = 200;
#else
    constexpr int SAVES = 1000;
#endif
    fs::create_directories(data_dir());
    ChildProcess a(helper(), {"settings", std::to_string(SAVES), "a"});
    ChildProcess b(helper(), {"settings", std::to_string(SAVES), "b"});
    ASSERT_TRUE(a.started() && b.started()) << helper();

    // Every read while they save finds a whole document (or none before the first save).
    int reads = 0;
    int unreadable = 0;
    std::string first_reason;
    std::optional<int> a_status;
    std::optional<int> b_status;
    const auto deadline = std::chrono::steady_clock::now() + CHILD_DEADLINE;
    for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
        const JsonFileRead read = read_json_document(data_dir() / "settings.json");
        ++reads;
        if (read.state == JsonFileState::unreadable && unreadable++ == 0) {
            first_reason = read.reason;
        }
        if (!a_status) a_status = a.try_wait();
        if (!b_status) b_status = b.try_wait();
        running = !a_status || !b_status;
    }
    EXPECT_EQ(a_status, 0) << "failed saves of the first process (capped at 100)";
    EXPECT_EQ(b_status, 0) << "failed saves of the second process (capped at 100)";
    EXPECT_EQ(unreadable, 0) << "of " << reads << " reads, the first: " << first_reason;

    const JsonFileRead last = read_json_document(data_dir() / "settings.json");
    ASSERT_EQ(last.state, JsonFileState::ok) << last.reason;
    const UserSettings loaded = load_user_settings();
    EXPECT_TRUE(starts_with(loaded.scan_root, "/a/") || starts_with(loaded.scan_root, "/b/"))
        << loaded.scan_root;
    // Nothing was kept aside as unreadable and no temporary file was left behind.
    EXPECT_EQ(testing::names_in(data_dir()),
              (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

// Every line of the log as a record; a line that does not parse fails the test.
std::vector<ordered_json> records_of(const std::string& content) {
    std::vector<ordered_json> records;
    for (const auto& line : split_lines(content)) {
        auto record = parse_event_line(line);
        EXPECT_TRUE(record.has_value()) << "a damaged line: " << line.substr(0, 80);
        if (record) records.push_back(std::move(*record));
    }
    return records;
}

TEST_F(ConcurrentWritersTest, TwoProcessesAppendingKeepEveryRecordWholeOnItsOwnLine) {
    constexpr int EVENTS = 300;
    fs::create_directories(log_path().parent_path());
    ChildProcess a(helper(), {"log", std::to_string(EVENTS), "a"});
    ChildProcess b(helper(), {"log", std::to_string(EVENTS), "b"});
    ASSERT_TRUE(a.started() && b.started()) << helper();
    ASSERT_EQ(a.wait_for(CHILD_DEADLINE), 0);
    ASSERT_EQ(b.wait_for(CHILD_DEADLINE), 0);

    const std::string content = read_file_bytes(log_path());
    EXPECT_EQ(content.find("\n\n"), std::string::npos) << "no blank line between records";
    const std::vector<ordered_json> records = records_of(content);
    ASSERT_EQ(records.size(), 2u * EVENTS);
    std::map<std::string, int> next;
    for (const auto& record : records) {
        const auto& payload = record["payload"];
        const std::string tag = payload["tag"];
        // Each process's events stay whole and in the order it wrote them.
        EXPECT_EQ(payload["i"], next[tag]++) << tag;
    }
    EXPECT_EQ(next["a"], EVENTS);
    EXPECT_EQ(next["b"], EVENTS);
}

#ifndef _WIN32
// Without the lock (another process keeps it past the wait) a record that fails part-way is
// not cut back: bytes another writer may have appended since are never removed. The next
// record still starts a line of its own.
TEST_F(ConcurrentWritersTest, AFailedAppendWithoutTheLockCutsNothing) {
    log_event(EventKind::scan, ordered_json{{"n", 1}});
    const std::string before = read_file_bytes(log_path());
    ChildProcess holder(helper(), {"hold-log-lock", "3500"});
    ASSERT_TRUE(holder.started());
    // Until the holder has the lock.
    const int probe = ::open(log_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
        ::flock(probe, LOCK_UN);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never locked";
        ::usleep(5000);
    }
    ::close(probe);

    const int status = testing::run_with_file_size_limit(before.size() + 10, [] {
        log_event(EventKind::scan, ordered_json{{"n", 2}, {"blob", std::string(4096, 'x')}});
        return 0;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(holder.wait_for(CHILD_DEADLINE), 0);
    const std::string after = read_file_bytes(log_path());
    ASSERT_EQ(after.size(), before.size() + 10) << "the partial bytes stay";
    EXPECT_EQ(after.substr(0, before.size()), before);

    log_event(EventKind::scan, ordered_json{{"n", 3}});
    const auto records = load_recent_event_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["payload"]["n"], 3);
}
#endif

}  // namespace
}  // namespace clearvane
