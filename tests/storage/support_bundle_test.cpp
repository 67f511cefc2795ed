/*
 * Checks the support bundle export from its small parts up to the finished archive. The first
 * tests cover the tail readers, the choice of output path and the JSON documents. Where libzip is
 * compiled in, further tests write real bundles, read them back into Entry values with read_zip
 * and compare names, order, contents, compression and times. Each test runs in the fixture's
 * temporary home with the clock pinned, so what a test places there decides what the export finds,
 * and names built from the time are known exactly.
 */
#include "storage/support_bundle.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/activity_log.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/settings.hpp"
#include "storage_fixture.hpp"
#ifdef _WIN32
#include "host_links.hpp"
#endif

#ifdef CLEARVANE_HAVE_ZIP
#include <zip.h>
#endif

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::StorageTest;

#ifdef _WIN32
constexpr bool WINDOWS_BUILD = true;
#else
constexpr bool WINDOWS_BUILD = false;
#endif

// Gives the top-level keys in document order. ordered_json keeps insertion order, so comparing
// this list checks order as well as presence.
std::vector<std::string> keys_of(const ordered_json& doc) {
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    return keys;
}

class SupportBundleTest : public StorageTest {};

TEST_F(SupportBundleTest, TailsAreBoundedByCharactersAndLines) {
    // Two-byte characters make sure the limit counts characters, not bytes.
    std::string text;
    // 125000 pairs make 250000 characters in 375000 bytes. The expected tail of 300000 bytes is
    // 100000 pairs, so the default limit is 200000 characters.
    for (int i = 0; i < 125000; ++i) text += "a\xC3\xA9";
    const fs::path crash = tree_.file_with("tail/crash.txt", text);
    const std::string tail = read_tail_text(crash);
    EXPECT_EQ(tail, text.substr(text.size() - 300000));
    // The last three characters take five bytes. The literal is split because a hex escape runs on
    // over every hex digit, and the letter a would be read as part of it.
    EXPECT_EQ(read_tail_text(crash, 3),
              "\xC3\xA9"
              "a\xC3\xA9");
    EXPECT_EQ(read_tail_text(tree_.file_with("tail/short.txt", "abc")), "abc");
    // A byte that is not valid UTF-8 comes back as U+FFFD, three bytes long, and a missing file
    // below reads as empty text.
    EXPECT_EQ(read_tail_text(tree_.file_with("tail/bad.txt", "x\xFF")), "x\xEF\xBF\xBD");
    EXPECT_EQ(read_tail_text(tree_.path("tail/missing.txt")), "");

    std::string log;
    for (int i = 1; i <= 2000; ++i) log += "line " + std::to_string(i) + "\r\n";
    const std::string lines = read_tail_lines(tree_.file_with("tail/events.jsonl", log));
    std::string expected;
    for (int i = 1501; i <= 2000; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(lines, expected);
    // A lone CR, a CRLF and an LF each end one line, so this text has four. The last one gains the
    // newline it lacked.
    EXPECT_EQ(read_tail_lines(tree_.file_with("tail/mixed.txt", "a\rb\r\nc\nd"), 3), "b\nc\nd\n");
    EXPECT_EQ(read_tail_lines(tree_.file_with("tail/empty.txt", "")), "");
    EXPECT_EQ(read_tail_lines(tree_.path("tail/missing.txt")), "");
}

TEST_F(SupportBundleTest, OutputPathGetsAZipExtension) {
    // Only the last extension is replaced, so my.bundle.tar becomes my.bundle.zip, and a zip
    // extension in capitals stays as typed. A leading ~ stands for the home folder, which the
    // fixture points into the tree.
    const struct {
        fs::path chosen;
        fs::path expected;
    } cases[] = {
        {tree_.path("out/bundle.txt"), tree_.path("out/bundle.zip")},
        {tree_.path("out/bundle"), tree_.path("out/bundle.zip")},
        {tree_.path("out/bundle.ZIP"), tree_.path("out/bundle.ZIP")},
        {tree_.path("out/my.bundle.tar"), tree_.path("out/my.bundle.zip")},
        {fs::path("~/b.txt"), home_ / "b.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support_bundle_output_path(c.chosen), c.expected) << c.chosen;
    }
    // With no path chosen, the name comes from the pinned clock: 09:15:02 on 1 March 2026 gives
    // 20260301_091502.
    EXPECT_EQ(support_bundle_output_path(std::nullopt),
              data_dir() / "support_bundles" / "clearvane_support_bundle_20260301_091502.zip");
}

TEST_F(SupportBundleTest, SystemInformationAndSnapshotKeepTheirKeyOrder) {
    const ordered_json info = support_bundle_system_info();
    EXPECT_EQ(keys_of(info), (std::vector<std::string>{"app", "version", "publisher", "created_at",
                                                       "platform", "system", "release", "machine",
                                                       "runtime_version", "is_windows"}));
    EXPECT_EQ(info["app"], "Clearvane");
    EXPECT_EQ(info["version"], "1.0.1");
    EXPECT_EQ(info["publisher"], "Orvell LLC");
    EXPECT_EQ(info["created_at"], "2026-03-01T09:15:02+00:00");
    EXPECT_FALSE(info["platform"].get<std::string>().empty());
    EXPECT_EQ(info["is_windows"], WINDOWS_BUILD);

    SupportBundleSnapshot snapshot;
    snapshot.scan_mode = "Recommended";
    snapshot.category_totals = {{"Dependencies", 10}, {"Caches", 0}, {"Other", 5}};
    const ordered_json json = support_bundle_snapshot_json(snapshot);
    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{
                  "scan_root", "last_scan_root", "scan_mode", "candidate_count", "selected_count",
                  "total_reclaimable_bytes", "selected_bytes", "visible_count", "risk_counts",
                  "category_totals", "custom_targets_enabled", "custom_target_count",
                  "exclusion_count", "disabled_builtin_rule_count"}));
    EXPECT_EQ(json["risk_counts"],
              (ordered_json{{"Low Risk", 0}, {"Review Needed", 0}, {"Caution", 0}}));
    // Totals of zero are left out, so Caches is missing, while the rest keep the order they were
    // given in. Comparing the dumped text checks that order too.
    EXPECT_EQ(dump_json_line(json["category_totals"]), "{\"Dependencies\": 10, \"Other\": 5}");
}

#ifdef CLEARVANE_HAVE_ZIP

struct Entry {
    std::string name;
    std::string content;
    std::uint16_t method = 0;
    std::time_t mtime = 0;
};

// Unpacks a whole archive into memory in stored order. An archive that cannot be opened is
// recorded as a test failure and gives an empty list, since a function with a return value cannot
// use the ASSERT macros.
std::vector<Entry> read_zip(const fs::path& path) {
    int error = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive that merely opens is
    // not enough.
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " error " << error;
        return {};
    }
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        Entry entry{stat.name, std::string(stat.size, '\0'), stat.comp_method, stat.mtime};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr) {
            zip_fread(file, entry.content.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

std::vector<std::string> names_of(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

// The result points into the given vector, so it holds only while that vector lives unchanged; a
// name not found gives nullptr.
const Entry* find_entry(const std::vector<Entry>& entries, const std::string& name) {
    for (const auto& e : entries) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

TEST_F(SupportBundleTest, FreshInstallationGivesSixPlaceholderEntries) {
    // Nothing has been saved or logged yet, so each data source is replaced by a text saying it
    // was absent.
    const fs::path written = create_support_bundle(tree_.path("exports/bundle.txt"));
    EXPECT_EQ(written, tree_.path("exports/bundle.zip"));
    const auto entries = read_zip(written);
    EXPECT_EQ(names_of(entries),
              (std::vector<std::string>{
                  "README_SUPPORT_BUNDLE.txt", "support_info.json", "settings/settings_missing.txt",
                  "logs/activity_log_missing.txt", "logs/crash_log_missing.txt",
                  "manifests/no_recent_manifests.txt"}));
    for (const auto& e : entries) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;

    // Stops the test here on a wrong count, since the checks below index the entries directly.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].content,
              "Clearvane Support Bundle\n"
              "========================\n"
              "\n"
              "This ZIP is created only after you choose Export Support Bundle. It is intended for "
              "troubleshooting.\n"
              "\n"
              "Included: app/system metadata, settings, recent Activity Log entries, recent crash "
              "log text if present, and recent cleanup manifests.\n"
              "Not included: source code, project file contents, .env files, .git folders, or "
              "files selected for cleanup.\n"
              "\n"
              "The bundle may include local file paths from your scan results and logs. Review it "
              "before sending if paths are sensitive.\n");
    const ordered_json info = ordered_json::parse(entries[1].content);
    EXPECT_EQ(keys_of(info), (std::vector<std::string>{"system", "app_snapshot"}));
    EXPECT_EQ(info["app_snapshot"], ordered_json::object());
    EXPECT_EQ(info["system"]["app"], "Clearvane");
    EXPECT_EQ(entries[2].content, "No settings file was present.\n");
    EXPECT_EQ(entries[3].content, "No Activity Log file was present.\n");
    EXPECT_EQ(entries[4].content, "No crash log was present.\n");
    EXPECT_EQ(entries[5].content, "No cleanup manifests were present.\n");
}

TEST_F(SupportBundleTest, BundleCarriesTailsSettingsAndTheSixNewestManifests) {
    UserSettings settings;
    settings.scan_root = "/w/\xC3\xA9t\xC3\xA9";
    save_user_settings(settings);
    // Four times the 500 lines the bundle keeps, so the kept events are i = 1500 to 1999.
    for (int i = 0; i < 2000; ++i) log_event(EventKind::scan, ordered_json{{"i", i}});
    std::string crash_text;
    for (int i = 0; i < 25000; ++i) crash_text += "0123456789";
    tree_.file_with(fs::relative(data_dir() / "logs" / "crash_log.txt", tree_.root()).string(),
                    crash_text);

    // Four cleanup runs, oldest first, plus files that must never qualify.
    const fs::path manifests = manifests_dir();
    // Run 1 is nine hours old and run 4 six. The strays, set to base plus nine hours, are newer
    // than every run, so one accepted by mistake would come ahead of the runs and show up in the
    // list.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
    for (int run = 1; run <= 4; ++run) {
        for (const char* ext : {".json", ".csv"}) {
            const fs::path file = manifests / ("cleanup_run" + std::to_string(run) + ext);
            std::ofstream(file, std::ios::binary) << "manifest " << run << ext;
            fs::last_write_time(file, base + std::chrono::hours(run));
        }
    }
    for (const char* stray : {"cleanup_run5.json.tmp", "notes_cleanup.json", "cleanup_run6.txt"}) {
        std::ofstream(manifests / stray) << "stray";
        fs::last_write_time(manifests / stray, base + std::chrono::hours(9));
    }
    fs::create_directories(manifests / "cleanup_folder.json");
#ifdef _WIN32
    // Wine shows a host link to a file as the file itself, so the linked manifest is made
    // only where the system can tell a link from a file.
    std::optional<testing::HostSymlink> link;
    if (!testing::running_under_wine()) {
        link.emplace(tree_.file_with("project/.env", "SECRET=1"), manifests / "cleanup_link.json");
        ASSERT_TRUE(link->ok());
    }
#else
    // The link's name fits the pattern, yet it leads to a file outside the manifests folder whose
    // content must not reach the bundle.
    fs::create_symlink(tree_.file_with("project/.env", "SECRET=1"),
                       manifests / "cleanup_link.json");
#endif

    // An existing file at the target is replaced, whatever it held.
    const fs::path target = tree_.file_with("exports/bundle.zip", "not a zip");
    SupportBundleSnapshot snapshot;
    snapshot.candidate_count = 3;
    ASSERT_EQ(create_support_bundle(target, snapshot), target);
    const auto entries = read_zip(target);

    // Runs 4, 3 and 2 with two files each fill the six places, newest first, and run 1 drops out.
    // The two files of a run share one time; the .json is expected ahead of the .csv.
    EXPECT_EQ(names_of(entries),
              (std::vector<std::string>{"README_SUPPORT_BUNDLE.txt", "support_info.json",
                                        "settings/settings.json", "logs/recent_activity_log.jsonl",
                                        "logs/recent_crash_log.txt", "manifests/cleanup_run4.json",
                                        "manifests/cleanup_run4.csv", "manifests/cleanup_run3.json",
                                        "manifests/cleanup_run3.csv", "manifests/cleanup_run2.json",
                                        "manifests/cleanup_run2.csv"}));

    const ordered_json info =
        ordered_json::parse(find_entry(entries, "support_info.json")->content);
    EXPECT_EQ(info["app_snapshot"]["candidate_count"], 3);
    EXPECT_EQ(find_entry(entries, "settings/settings.json")->content,
              testing::read_file_bytes(data_dir() / "settings.json"));

    const std::string& activity = find_entry(entries, "logs/recent_activity_log.jsonl")->content;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only complete lines are collected. start ends just past the last newline, so its check
    // against the size shows that no unfinished line follows.
    for (std::size_t i = 0; i < activity.size(); ++i) {
        if (activity[i] == '\n') {
            lines.push_back(activity.substr(start, i - start));
            start = i + 1;
        }
    }
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(start, activity.size());
    EXPECT_EQ(ordered_json::parse(lines.front())["payload"]["i"], 1500);
    EXPECT_EQ(ordered_json::parse(lines.back())["payload"]["i"], 1999);

    const std::string& crash = find_entry(entries, "logs/recent_crash_log.txt")->content;
    // 250000 characters less the first 50000 leave the 200000 the tail keeps.
    EXPECT_EQ(crash, crash_text.substr(50000));

    for (int run = 2; run <= 4; ++run) {
        for (const char* ext : {".json", ".csv"}) {
            const std::string name = "cleanup_run" + std::to_string(run) + ext;
            const Entry* entry = find_entry(entries, "manifests/" + name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->content, "manifest " + std::to_string(run) + ext);
            // The file clock may have another epoch than the system clock, so the time is
            // converted before it is compared with the archive's time_t.
            const auto when = fs::last_write_time(manifests / name);
            const std::time_t expected =
                std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
            // Zip times are stored to two seconds.
            EXPECT_LE(std::abs(static_cast<long long>(entry->mtime - expected)), 2) << name;
        }
    }
}

TEST_F(SupportBundleTest, DefaultPlaceIsTheSupportBundlesFolder) {
    const fs::path written = create_support_bundle();
    EXPECT_EQ(written,
              data_dir() / "support_bundles" / "clearvane_support_bundle_20260301_091502.zip");
    EXPECT_EQ(read_zip(written).size(), 6u);
}

TEST_F(SupportBundleTest, FolderThatCannotBeCreatedAbortsTheExport) {
    // A regular file stands where a parent folder is needed, so the folders cannot be made. The
    // type of the exception is left open.
    tree_.file_with("blocked", "a file, not a folder");
    EXPECT_ANY_THROW(create_support_bundle(tree_.path("blocked/inner/bundle.zip")));
}

#endif

}  // namespace
}  // namespace clearvane
