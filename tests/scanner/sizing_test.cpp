/*
 * Checks what a scan records about a candidate's size, times and path lengths, and how it reports
 * progress and stops. Most tests build a temporary tree, scan it and compare the items with
 * figures known from the tree. The path-length notes are also tested directly, without a scan. The
 * progress and cancellation tests swap in a fake clock, so which reports get through depends on
 * the clock readings and not on how fast the machine is.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>

#include "core/text.hpp"
#include "platform/path_text.hpp"
#include "scan_helpers.hpp"
#include "scanner/path_length.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

// A node_modules candidate holding one file whose absolute path has exactly `chars` characters.
std::vector<CleanupItem> scan_with_longest_path(const TempTree& t, std::size_t chars,
                                                std::string* sample) {
    t.file_with("p/package.json", "{}");
    const std::string prefix = t.path("p/node_modules").string() + "/";
    // The subtraction below is unsigned, so a prefix longer than chars would wrap to a huge count
    // instead of going negative. With a 40-character prefix and chars at 240, the name is 200
    // letters long.
    EXPECT_LT(prefix.size(), chars);
    const std::string name(chars - prefix.size(), 'n');
    t.file("p/node_modules/" + name, 1);
    *sample = prefix + name;
    return scan_all(t.root());
}

TEST(ItemSizing, LongPathThresholds) {
    // An empty note_start means the item must have no note at all; otherwise the note must begin
    // with that text.
    struct Case {
        std::size_t chars;
        bool warning;
        std::string note_start;
        std::string label;
    };
    // The cases sit on the edges: 239 is the last length without a warning, 240 the first with the
    // notice, 248 the first with the risk text. The label is the same for both warnings, so only
    // the note tells them apart.
    const std::vector<Case> cases = {
        {239, false, "", "OK"},
        {240, true,
         "Long-path notice: longest observed path is 240 characters. This is below Clearvane's",
         "Long path"},
        {248, true,
         "Long-path risk: longest observed path is 248 characters. Clearvane blocks Windows "
         "Recycle Bin "
         "moves at 248+ characters to avoid uncertain shell behavior. Sample: ",
         "Long path"},
    };
    for (const auto& c : cases) {
        TempTree t;
        std::string sample;
        const auto items = scan_with_longest_path(t, c.chars, &sample);
        ASSERT_EQ(items.size(), 1u);
        const auto& item = items[0];
        EXPECT_EQ(item.longest_path_chars, c.chars);
        EXPECT_EQ(item.long_path_warning, c.warning) << c.chars;
        EXPECT_FALSE(item.long_path_truncated);
        EXPECT_EQ(item_path_safety_label(item), c.label);
        if (c.note_start.empty()) {
            EXPECT_EQ(item.long_path_note, "");
        } else {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(item.long_path_note.rfind(c.note_start, 0), 0u) << item.long_path_note;
            // A long sample is shortened to its first 54 characters, an ellipsis and its last 55,
            // 110 in all. For a 240-character path that drops the 131 characters in the middle.
            const std::string shown =
                sample.substr(0, 54) + "\u2026" + sample.substr(sample.size() - 55);
            EXPECT_NE(item.long_path_note.find("Sample: " + shown + "."), std::string::npos)
                << item.long_path_note;
        }
    }
}

TEST(ItemSizing, ObservationIsCappedAfter5000EntriesButSizingGoesOn) {
    // The limit itself must not count as capped, so the two runs differ by a single file.
    for (const std::size_t entries : {5000u, 5001u}) {
        TempTree t;
        t.file_with("p/package.json", "{}");
        const fs::path nm = t.dir("p/node_modules");
        for (std::size_t i = 0; i < entries; ++i)
            std::ofstream(nm / ("f" + std::to_string(i))) << "ab";
        // Links are not entries of the sizing pass: they neither count nor cap.
        fs::create_symlink(nm / "f0", nm / "link0");
        // This link leads to the parent of node_modules, so following it would come back into the
        // same folder. If the two links counted, the 5000 run would reach 5002 entries and be
        // capped.
        fs::create_directory_symlink(t.path("p"), nm / "link1");
        const auto items = scan_all(t.root());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].file_count, entries);
        // Each file holds two bytes, so the capped run must still give 10002: the cap stops the
        // path check, not the totals.
        EXPECT_EQ(items[0].size_bytes, 2 * entries);
        const bool capped = entries > 5000;
        EXPECT_EQ(items[0].long_path_truncated, capped) << entries;
        EXPECT_EQ(item_path_safety_label(items[0]), capped ? "Path check capped" : "OK");
        if (capped) {
            EXPECT_EQ(items[0].long_path_note.rfind(
                          "Path length check was capped before every nested path", 0),
                      0u);
        }
    }
}

TEST(PathLengthAssessment, NotesAndSamples) {
    // Negative inputs are clamped to 0 and do not wrap into huge unsigned lengths.
    auto a = PathLengthAssessment::make(-3, -1, "", false);
    EXPECT_EQ(a.longest_path_chars, 0u);
    EXPECT_EQ(a.note(), "Path length OK.");
    // Capped with no long path seen: the cap leads the note, and an empty sample is shown as
    // "unknown path".
    a = PathLengthAssessment::make(100, 0, "", true);
    EXPECT_EQ(a.note(),
              "Path length check was capped before every nested path could be inspected. Longest "
              "observed path "
              "is 100 characters. Clearvane will recheck this target before cleanup. Sample: "
              "unknown path.");
    // Capped with a long path seen: the long-path notice leads and the cap moves to the closing
    // sentence.
    a = PathLengthAssessment::make(245, 2, "C:\\x", true);
    EXPECT_EQ(a.note(),
              "Long-path notice: longest observed path is 245 characters. This is below "
              "Clearvane's Recycle Bin "
              "block threshold but close enough to flag. Sample: C:\\x. Scan was capped, so "
              "additional long paths "
              "may exist.");
    // A long count alone raises the warning.
    EXPECT_TRUE(PathLengthAssessment::make(10, 1, "x", false).warning());

    PathLengthObserver o;
    o.observe("aaa");
    o.observe("bbb");  // equal length: the first sample stays
    o.observe("cc");
    EXPECT_EQ(o.result().sample_path, "aaa");
    EXPECT_EQ(o.result().longest_path_chars, 3u);
}

TEST(PathLengthAssessment, ReassessmentCountsLinksAndCapsAtTheLimit) {
    TempTree t;
    t.file("d/a", 1);
    t.file("d/b", 1);
    t.symlink(t.path("d/a").string(), "d/l");
    // The folder holds three entries, a, b and the link l. A limit of 3 is just enough and a limit
    // of 2 is not; if links were skipped, as in the sizing pass, 2 would be enough.
    EXPECT_FALSE(assess_path_length_risk(t.path("d"), true, 3).truncated);
    EXPECT_TRUE(assess_path_length_risk(t.path("d"), true, 2).truncated);
    const auto file_only = assess_path_length_risk(t.path("d/a"), false);
    EXPECT_FALSE(file_only.truncated);
    EXPECT_EQ(file_only.longest_path_chars, t.path("d/a").string().size());
}

TEST(ItemSizing, TimesAndUnreadableStatus) {
    TempTree t;
    const fs::path f = t.file("x.pyc", 5);
    // A modification time in the future gives age 0.
    struct timeval times[2] = {{2000000000, 0}, {2000000000, 500000}};
    ASSERT_EQ(::utimes(f.c_str(), times), 0);
    const CleanupRule& bytecode = *find_rule("python_bytecode");
    auto item = item_from_path(f, bytecode);
    EXPECT_EQ(item.age_days, 0);
    // utimes takes the access time first and the modification time second. Only the second has the
    // 500000 microseconds, so the .5 shows that the right one was read and its fraction kept.
    EXPECT_DOUBLE_EQ(item.modified_ts, 2000000000.5);
    EXPECT_EQ(item.size_bytes, 5u);
    EXPECT_EQ(item.file_count, 1u);

    // A path that has vanished still gives an item instead of an exception. Its age is -1, which
    // keeps "unknown" apart from the 0 of a fresh or future file.
    fs::remove(f);
    item = item_from_path(f, bytecode);
    EXPECT_EQ(item.size_bytes, 0u);
    EXPECT_EQ(item.file_count, 0u);
    EXPECT_EQ(item.modified_ts, 0.0);
    EXPECT_EQ(item.age_days, -1);
}

// One progress call, kept so that the checks can run after the scan; count is the folder counter
// at that moment.
struct Report {
    std::uint64_t count;
    std::string text;
};

TEST(ScanProgress, ForcedReportsAndHeartbeat) {
    TempTree t;
    t.file_with("package.json", "{}");
    for (int i = 0; i < 30; ++i) {
        for (int f = 0; f < 5; ++f)
            t.file("f" + std::to_string(i) + "/s" + std::to_string(f) + ".txt", 1);
    }
    const auto keys = testing::all_keys();
    std::atomic<bool> cancel{false};

    // A clock that never moves: only forced reports get through.
    std::vector<Report> reports;
    ScanOptions still;
    still.clock = [] { return 1000.0; };
    scan_for_cleanup_items(
        t.root(), keys, cancel,
        [&](std::uint64_t n, const std::string& s) {
            reports.push_back({n, s});
        },
        still);
    // The three are the start, the 100th file and the 25th folder. The tree has only 31 folders
    // and 151 files.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].count, 0u);
    EXPECT_EQ(reports[0].text, t.root().string());
    // The 100th file entry (package.json plus five files in each of 20 folders) comes
    // before the 25th folder visit.
    EXPECT_EQ(reports[1].count, 21u);
    // The root is folder 1, so the 20th subfolder is folder 21. The 100th file falls there whether
    // package.json is met first (files 97 to 101) or last (96 to 100). The suffix compared is 20
    // characters long.
    EXPECT_EQ(reports[1].text.substr(reports[1].text.size() - 20), " (100 files checked)");
    EXPECT_EQ(reports[2].count, 25u);
    EXPECT_EQ(reports[2].text.find(" ("), std::string::npos);

    // A clock that jumps past the heartbeat on every reading: every report gets through.
    reports.clear();
    // The clock holds a reference to now, so now must outlive every scan that uses moving,
    // including the one with the throwing callback.
    double now = 0;
    ScanOptions moving;
    moving.clock = [&now] { return now += 2.5; };
    scan_for_cleanup_items(
        t.root(), keys, cancel,
        [&](std::uint64_t n, const std::string& s) {
            reports.push_back({n, s});
        },
        moving);
    EXPECT_EQ(reports.size(), 1u + 31u + 151u);  // root, every folder visit, every file entry

    // A callback that throws is ignored.
    EXPECT_NO_THROW(scan_for_cleanup_items(
        t.root(), keys, cancel,
        [](std::uint64_t, const std::string&) { throw std::runtime_error("ui gone"); }, moving));
}

TEST(ScanProgress, CandidateSizingTexts) {
    TempTree t;
    t.file_with("package.json", "{}");
    for (int i = 0; i < 250; ++i) t.file("node_modules/m" + std::to_string(i), 1);
    std::vector<Report> reports;
    std::atomic<bool> cancel{false};
    double now = 0;
    ScanOptions moving;
    moving.clock = [&now] { return now += 2.5; };
    // Sizing on the walking thread: other threads' nested reports are sampled, not all passed on.
    moving.threads = 1;
    scan_for_cleanup_items(
        t.root(), testing::all_keys(), cancel,
        [&](std::uint64_t n, const std::string& s) {
            reports.push_back({n, s});
        },
        moving);
    const std::string nm = t.path("node_modules").string();
    auto has = [&](const std::string& text) {
        return std::any_of(reports.begin(), reports.end(),
                           [&](const Report& r) { return r.text == text; });
    };
    EXPECT_TRUE(has(nm + " (sizing candidate contents)"));
    // Without this flag the loop would pass even if no nested report ever came.
    bool nested = false;
    for (const auto& r : reports) {
        if (r.text.find(" (sizing 100 nested entries)") != std::string::npos) {
            nested = true;
            EXPECT_EQ(r.count, 1u);  // the folder counter when the candidate was found
        }
    }
    EXPECT_TRUE(nested);
}

TEST(ScanCancel, RaisedWhileSizingEndsTheScan) {
    TempTree t;
    t.file_with("package.json", "{}");
    for (int i = 0; i < 300; ++i) t.file("node_modules/m" + std::to_string(i), 1);
    std::atomic<bool> cancel{false};
    std::uint64_t reports_after_cancel = 0;
    double now = 0;
    ScanOptions moving;
    moving.clock = [&now] { return now += 2.5; };
    moving.threads = 1;  // every nested report reaches the callback only on the walking thread
    auto cb = [&](std::uint64_t, const std::string& s) {
        // This test comes before the flag is set, so the report that raises the flag is not
        // counted, only later ones.
        if (cancel) ++reports_after_cancel;
        // Cancelling from inside the callback fixes the moment exactly, in the middle of sizing,
        // with no second thread or delay.
        if (s.find("nested entries") != std::string::npos) cancel = true;
    };
    EXPECT_THROW(scan_for_cleanup_items(t.root(), testing::all_keys(), cancel, cb, moving),
                 ScanCancelled);
    EXPECT_EQ(reports_after_cancel, 0u);  // stopped at the very next entry

    // A flag raised beforehand must also end a scan that has no callback and default options.
    std::atomic<bool> raised{true};
    EXPECT_THROW(scan_for_cleanup_items(t.root(), testing::all_keys(), raised), ScanCancelled);
}

}  // namespace
}  // namespace clearvane
