/*
 * Checks how cleanup results become a lasting record: the run id, the quoting of CSV fields, and
 * the JSON and CSV files that share that id in their names. Hand-built results with fixed values
 * let whole rows be compared as literal text. Where a test has to foresee the file names, it holds
 * the clock still with FixedClock and passes the same instant to cleanup_run_id. The failure tests
 * put a file or folder in the way of the writer to show that errors reach the caller and that the
 * JSON is finished before the CSV.
 */
#include "cleanup/manifest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cleanup_fixture.hpp"
#include "core/text.hpp"
#include "platform/sha256.hpp"
#include "platform/utf8.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Holds the storage clock still for one test.
class FixedClock {
  public:
    // The replaced clock is shared by everything that asks for the time, so only one FixedClock
    // should be alive at once. The lambda keeps its own copy of the instant.
    explicit FixedClock(Clock::time_point when) {
        set_wall_clock([when] { return when; });
    }
    // Takes the replacement away again, so that later tests do not run at the frozen time.
    ~FixedClock() { set_wall_clock(nullptr); }
};

// The half second matters: it is part of the run id's seed but is dropped from the timestamp in
// the document.
const Clock::time_point FIXED_TIME =
    Clock::time_point(std::chrono::milliseconds(1772359502500));  // 2026-03-01T10:05:02.5Z

// The path is only text and need not exist. The size of 1536 bytes gives "1.50 KB", the comma in
// the reason forces quotes in the CSV, and the modified time is left unset and comes out as
// "Unknown".
CleanupItem item_at(const std::string& path) {
    CleanupItem item;
    item.path = path;
    item.rule_key = "generic_build";
    item.category = "Project build output";
    item.risk = REVIEW_RISK;
    item.item_type = ItemKind::folder;
    item.size_bytes = 1536;
    item.file_count = 2;
    item.age_days = 4;
    item.reason = "Generated, build output";
    return item;
}

// Gives one result per status, in the order moved, blocked, skipped, failed, which differs from
// the order of the status lists in the document. The failed one has an empty note, to show how a
// missing note is written.
std::vector<CleanupResult> mixed_results() {
    return {
        {item_at("/ws/a/dist"), true, "Moved to Trash.", CleanupMode::detailed,
         CleanupStatus::moved},
        {item_at("/ws/b/dist"), false, "Refused: target is now a symlink or junction.",
         CleanupMode::validation_blocked, CleanupStatus::blocked},
        {item_at("/ws/c/dist"), false,
         "Skipped. Recycle Bin API returned error code 1223; no change was confirmed by "
         "Clearvane.",
         CleanupMode::detailed, CleanupStatus::skipped},
        {item_at("/ws/d/dist"), false, "", CleanupMode::detailed, CleanupStatus::failed},
    };
}

// The run id test computes its expected digest with sha256_hex itself, so these fixed values are
// what ties that function to real SHA-256.
TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RunIdTest, LocalStampAndDigestOfPathsAndTime) {
    const auto results = mixed_results();
    const std::string id = cleanup_run_id(results, FIXED_TIME);
    // Eight date digits, an underscore and six time digits make 15 characters; after another
    // underscore the digest part starts at index 16.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{8}_[0-9]{6}_[0-9a-f]{8}"))) << id;
    EXPECT_EQ(id.substr(0, 15), local_file_stamp(FIXED_TIME));
    // The seed is the paths joined by "|", followed directly by the time in seconds with its
    // fraction: 1772359502500 ms becomes 1772359502.5.
    const std::string seed = "/ws/a/dist|/ws/b/dist|/ws/c/dist|/ws/d/dist1772359502.5";
    EXPECT_EQ(id.substr(16), sha256_hex(seed).substr(0, 8));
    // Same second, another fraction: another id.
    EXPECT_NE(cleanup_run_id(results, FIXED_TIME + std::chrono::milliseconds(1)), id);
    // Bytes that are not UTF-8 are dropped from the seed.
    std::vector<CleanupResult> odd = {
        {item_at("/ws/caf\xE9"), true, "", CleanupMode::detailed, CleanupStatus::moved}};
    // The byte E9 disappears, so "/ws/caf" is what gets hashed.
    EXPECT_EQ(cleanup_run_id(odd, FIXED_TIME).substr(16),
              sha256_hex("/ws/caf1772359502.5").substr(0, 8));
}

// A comma, double quote, line feed or carriage return puts the field in quotes, and inner quotes
// are doubled. Control characters such as 1b and 7f become visible escapes; that case is quoted
// because of its comma.
TEST(CsvTest, MinimalQuoting) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"-dash 'single'", "-dash 'single'"},
        {"esc\x1b,del\x7f", "\"esc\\x1b,del\\x7f\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

TEST(ManifestTest, WritesTheJsonDocumentThenTheCsv) {
    CleanupWorkspace w;
    // Must be in place before the manifest is written, or the id computed below from FIXED_TIME
    // would not match the file names.
    FixedClock clock(FIXED_TIME);
    const auto results = mixed_results();
    const CleanupManifestPaths paths = write_cleanup_manifest(results, w.root());
    const std::string id = cleanup_run_id(results, FIXED_TIME);
    EXPECT_EQ(paths.json, w.home() / ".clearvane" / "manifests" / ("cleanup_" + id + ".json"));
    EXPECT_EQ(paths.csv, w.home() / ".clearvane" / "manifests" / ("cleanup_" + id + ".csv"));
    EXPECT_EQ(names_in(paths.json.parent_path()).size(), 2u) << "no temporary file is left";

    const auto doc = nlohmann::ordered_json::parse(read_file_bytes(paths.json));
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    const std::vector<std::string> expected_keys = {
        "app",           "version",       "run_id",        "timestamp",
        "scan_root",     "action",        "cleanup_mode",  "moved_count",
        "skipped_count", "blocked_count", "failed_count",  "records",
        "moved_items",   "skipped_items", "blocked_items", "failed_items"};
    // Key order is part of the check, since ordered_json keeps the order in which the keys were
    // written.
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(doc["app"], "Clearvane");
    EXPECT_EQ(doc["version"], "1.0.1");
    EXPECT_EQ(doc["run_id"], id);
    // The timestamp is in UTC without the fraction, while the run id uses local_file_stamp, so the
    // two can show different hours.
    EXPECT_EQ(doc["timestamp"], "2026-03-01T10:05:02+00:00");
    EXPECT_EQ(doc["scan_root"], path_to_text(w.root()));
    EXPECT_EQ(doc["action"], "Recycle Bin / Trash");
    // Three of the four results are detailed, so the single blocked one does not turn the run into
    // "validation only".
    EXPECT_EQ(doc["cleanup_mode"], "detailed");
    for (const char* k : {"moved_count", "skipped_count", "blocked_count", "failed_count"}) {
        EXPECT_EQ(doc[k], 1) << k;
    }
    ASSERT_EQ(doc["records"].size(), 4u);
    // The records keep the input order, so blocked is at index 1 and skipped at index 2. Each
    // record appears again, whole, in the list for its status.
    EXPECT_EQ(doc["records"][0], doc["moved_items"][0]);
    EXPECT_EQ(doc["records"][1], doc["blocked_items"][0]);
    EXPECT_EQ(doc["records"][2], doc["skipped_items"][0]);
    EXPECT_EQ(doc["records"][3], doc["failed_items"][0]);
    EXPECT_EQ(doc["records"][0]["ok"], true);
    EXPECT_EQ(doc["records"][0]["action"], "moved_to_recycle_bin");
    EXPECT_EQ(doc["records"][1]["ok"], false);
    EXPECT_EQ(doc["records"][1]["result"], "blocked; no change made by Clearvane");
    // An empty note leaves the key out of the JSON record, whereas the CSV row keeps an empty
    // field.
    EXPECT_FALSE(doc["records"][3].contains("note"));
    EXPECT_EQ(doc["records"][3]["result"], "failed; no confirmed change by Clearvane");
    // Two-space indentation, as people read it.
    EXPECT_EQ(read_file_bytes(paths.json).substr(0, 24), "{\n  \"app\": \"Clearvane\",\n");

    const std::string csv = read_file_bytes(paths.csv);
    // The file opens with the UTF-8 byte order mark EF BB BF, once, before the header, and its
    // lines end in CR LF.
    const std::string header =
        "\xEF\xBB\xBFstatus,ok,note,cleanup_mode,risk,path_safety,longest_path_chars,"
        "long_path_truncated,long_path_note,category,type,size_bytes,size,file_count,modified,"
        "age_days,path,reason\r\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    const std::string rows = csv.substr(header.size());
    // Rows follow the input order. The blocked row shows its own mode, validation_blocked,
    // although the document as a whole says "detailed", and the empty note of the failed row
    // leaves two commas side by side.
    EXPECT_EQ(rows,
              "moved,True,Moved to Trash.,detailed,Review Needed,OK,0,False,,Project build "
              "output,Folder,1536,1.50 KB,2,Unknown,4,/ws/a/dist,\"Generated, build output\"\r\n"
              "blocked,False,Refused: target is now a symlink or junction.,validation_blocked,"
              "Review Needed,OK,0,False,,Project build output,Folder,1536,1.50 KB,2,Unknown,4,"
              "/ws/b/dist,\"Generated, build output\"\r\n"
              "skipped,False,Skipped. Recycle Bin API returned error code 1223; no change was "
              "confirmed by Clearvane.,detailed,Review Needed,OK,0,False,,Project build output,"
              "Folder,1536,1.50 KB,2,Unknown,4,/ws/c/dist,\"Generated, build output\"\r\n"
              "failed,False,,detailed,Review Needed,OK,0,False,,Project build output,Folder,1536,"
              "1.50 KB,2,Unknown,4,/ws/d/dist,\"Generated, build output\"\r\n");
}

TEST(ManifestTest, EveryItemBlockedStillWritesThePair) {
    CleanupWorkspace w;
    std::vector<CleanupResult> results = {
        {item_at("/ws/a/dist"), false, "Path no longer exists.", CleanupMode::validation_blocked,
         CleanupStatus::blocked},
        {item_at("/ws/b/dist"), false, "Path no longer exists.", CleanupMode::validation_blocked,
         CleanupStatus::blocked}};
    // Without a scan root the document still has the key, with empty text.
    const CleanupManifestPaths paths = write_cleanup_manifest(results, std::nullopt);
    const auto doc = nlohmann::ordered_json::parse(read_file_bytes(paths.json));
    // Every result was stopped at validation, which is what gives the run this mode.
    EXPECT_EQ(doc["cleanup_mode"], "validation only");
    EXPECT_EQ(doc["scan_root"], "");
    EXPECT_EQ(doc["blocked_count"], 2);
    EXPECT_EQ(doc["moved_count"], 0);
    EXPECT_EQ(doc["skipped_count"], 0);
    EXPECT_EQ(doc["failed_count"], 0);
    // A status without results is written as an empty array, not left out.
    EXPECT_EQ(doc["moved_items"], nlohmann::ordered_json::array());
    EXPECT_TRUE(fs::exists(paths.csv));
}

#ifndef _WIN32
// Windows names are UTF-16: bytes that are not UTF-8 never name a file there.
TEST(ManifestTest, OddNamesReadBackExactlyAndNoTemporaryFilesStay) {
    CleanupWorkspace w;
    const std::string odd = "/ws/caf\xE9/\xFF-dist";
    const std::vector<CleanupResult> results = {
        {item_at(odd), true, "Moved to Trash.", CleanupMode::detailed, CleanupStatus::moved}};
    const fs::path folder = w.tree().dir("manifests");
    const CleanupManifestPaths paths = write_cleanup_manifest_in(folder, results, w.root());
    // Reading the file back restores the original bytes.
    const nlohmann::ordered_json doc = read_json_file(paths.json);
    ASSERT_EQ(doc["records"].size(), 1u);
    // Comparing inside EXPECT_TRUE keeps gtest from having to print the JSON value on a failure;
    // nlohmann's dump throws by default on strings that are not valid UTF-8.
    EXPECT_TRUE(doc["records"][0]["path"] == odd);
    EXPECT_TRUE(doc["moved_items"][0]["path"] == odd);
    // The CSV stays valid UTF-8 and names each odd byte.
    const std::string csv = read_file_bytes(paths.csv);
    // Cleaning drops bytes that are not valid UTF-8, so an unchanged text contained none.
    EXPECT_EQ(clean_utf8(csv, ""), csv);
    EXPECT_NE(csv.find(",/ws/caf\\xe9/\\xff-dist,"), std::string::npos) << csv;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), 2u);
    for (const auto& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}
#endif

TEST(ManifestTest, UnwritableFolderRaisesToTheCaller) {
    CleanupWorkspace w;
    // A file where the manifests folder should be (permission bits do not stop root).
    w.tree().file_with("home/.clearvane/manifests", "in the way");
    // The writer itself throws; it is finish_cleanup_results that turns such a failure into an
    // error text and carries on.
    EXPECT_ANY_THROW(write_cleanup_manifest(mixed_results(), w.root()));
    // The file in the way must survive the failed attempt unchanged.
    EXPECT_EQ(read_file_bytes(w.home() / ".clearvane" / "manifests"), "in the way");
}

TEST(ManifestTest, JsonIsCompleteBeforeTheCsvIsStarted) {
    CleanupWorkspace w;
    // With the time fixed, the name of the CSV is known beforehand and can be blocked.
    FixedClock clock(FIXED_TIME);
    const auto results = mixed_results();
    const std::string id = cleanup_run_id(results, FIXED_TIME);
    const fs::path folder = w.tree().dir("manifests");
    // A folder standing where the CSV file goes makes only the CSV fail.
    fs::create_directory(folder / ("cleanup_" + id + ".csv"));
    EXPECT_ANY_THROW(write_cleanup_manifest_in(folder, results, w.root()));
    const auto doc =
        nlohmann::ordered_json::parse(read_file_bytes(folder / ("cleanup_" + id + ".json")));
    // All four records and the last status list are there, so the JSON was written in full and
    // stays on disk after the CSV fails.
    EXPECT_EQ(doc["records"].size(), 4u);
    EXPECT_EQ(doc["failed_items"].size(), 1u);
}

}  // namespace
}  // namespace clearvane::testing
