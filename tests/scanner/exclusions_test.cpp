/*
 * Follows the user's two lists, exclusions and custom target names, from typed text to their
 * effect on a scan. Text is split and cleaned into entries. Exclusion entries are then compiled
 * into bare names, matched at any depth, and path prefixes, matched from one place downwards,
 * while custom names add folders that the scan may offer. ScanOptions carries both lists into
 * scan_all, and some checks call the compile and match functions directly to pin down edges that a
 * scan result would hide.
 */
#include <gtest/gtest.h>

#include "platform/os.hpp"
#include "scan_helpers.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/guards.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::found;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

TEST(UserLists, Splitting) {
    using V = std::vector<std::string>;
    // Comma, semicolon and line break all separate, and blanks around a piece are trimmed.
    EXPECT_EQ(split_user_list_text("a, b;c\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(split_user_list_text(",,,"), V{});
    // Trimming comes before the quotes are taken off, so the single-quoted piece keeps its inner
    // spaces. The vertical tab and form feed pair, U+2028 and the control character 0x1E end a
    // piece as a line break does.
    EXPECT_EQ(split_user_list_text("\"quoted name\"\r\n' single '\v\f x \u2028y\x1ez"),
              (V{"quoted name", " single ", "x", "y", "z"}));
    // A list is split entry by entry, so a separator inside an entry still cuts it.
    EXPECT_EQ(split_user_list_text(V{"a;b", "c"}), (V{"a", "b", "c"}));
}

TEST(UserLists, CustomTargetNames) {
    // nullopt means refused. Blanks and quotes around a name are removed and a space inside is
    // fine, but path separators, a drive colon, wildcards, dot steps, empty text and protected
    // names such as src or .git are turned down.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"node_modules", "node_modules"},
        {"  .cache-x ", ".cache-x"},
        {"my tools", "my tools"},
        {"src", std::nullopt},
        {".env.local", std::nullopt},
        {"Windows", std::nullopt},
        {".git", std::nullopt},
        {"$Recycle.Bin", std::nullopt},
        {"a/b", std::nullopt},
        {"a\\b", std::nullopt},
        {"c:", std::nullopt},
        {"*.log", std::nullopt},
        {"what?", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
        {"Program Files", std::nullopt},
        {"\"tools\"", "tools"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_custom_target_name(in), out) << in;
    // Duplicates are found without regard to case and the first spelling stays, so three forms of
    // the word leave only Tools.
    EXPECT_EQ(normalize_custom_target_names({"Tools, tools; TOOLS", "gen"}),
              (std::vector<std::string>{"Tools", "gen"}));
    // Typed text is cut at the separators; a stored or chosen entry stays whole.
    EXPECT_EQ(exclusion_entries_from_text("src, SRC , ./a/b;\n\"x\""),
              (std::vector<std::string>{"src", "./a/b", "x"}));
    // The second entry equals the first once trimmed and compared without case, so it is dropped,
    // as is the empty one.
    EXPECT_EQ(normalize_exclusion_entries({"/w/a,b;c", " /W/A,B;C ", "", "\"x\""}),
              (std::vector<std::string>{"/w/a,b;c", "x"}));
    // A slash makes an entry a path; a bare word is a name.
    EXPECT_TRUE(exclusion_entry_looks_like_path("~/x"));
    EXPECT_TRUE(exclusion_entry_looks_like_path("a/b"));
    EXPECT_FALSE(exclusion_entry_looks_like_path("vendor"));
}

TEST(Exclusions, ByNameAnyDepthAndByRelativeAndAbsolutePath) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file_with("p/composer.json", "{}");
    t.file("p/vendor/x.php", 1);
    t.file("p/sub/VENDOR/y.php", 1);
    t.file("p/sub/vendor", 1);  // a file of that name: dropped too
    t.file("p/old/dist/a", 1);
    t.file("p/older/dist/a", 1);  // a sibling that merely begins with the same letters
    t.file("p/keep/dist/a", 1);
    t.file("q/node_modules/z", 1);
    t.file_with("q/package.json", "{}");

    ScanOptions options;
    // One entry of each kind: a bare name, a path relative to the scan root and an absolute path.
    options.exclusion_entries = {"vendor", "p/old", t.path("q").string()};
    EXPECT_EQ(
        found(scan_all(t.root(), options), t.root()),
        (std::vector<std::string>{"generic_build p/keep/dist", "generic_build p/older/dist"}));

    // All three entries hold a slash, so all of them become prefixes and none a name.
    CompiledExclusions c = compile_exclusion_entries({"a/b", "./a", "~/x"}, t.root());
    ASSERT_EQ(c.prefixes.size(), 3u);
    EXPECT_GE(c.prefixes[0].size(), c.prefixes[1].size());  // longest first
    EXPECT_TRUE(path_matches_user_exclusion(t.path("a/b/c"), c));
    // A prefix ends at a folder boundary: the entry ./a covers a/b/c but not the neighbour ab.
    EXPECT_FALSE(path_matches_user_exclusion(t.path("ab"), c));

    // An entry naming the root itself drops everything below it.
    ScanOptions all_out;
    // The added trailing slash must not spoil the match.
    all_out.exclusion_entries = {t.root().string() + "/"};
    EXPECT_TRUE(scan_all(t.root(), all_out).empty());
    // A protected name can still be excluded.
    EXPECT_TRUE(compile_exclusion_entries({"src"}).names.count("src"));
}

// Compiling resolves each folder once for all its entries; every entry still ends up as the
// resolved path the guards compare against, through links and ".." steps alike.
TEST(Exclusions, CompiledEntriesAreTheirResolvedPaths) {
    TempTree t;
    t.dir("real/inside");
    t.dir("Mixed");
    t.symlink(t.path("real").string(), "link");
    t.symlink(t.path("real/inside").string(), "real/shortcut");
    const std::vector<std::string> entries = {"real/inside",  "real/missing/deeper", "link/inside",
                                              "link",         "real/shortcut",       "Mixed/Case",
                                              "link/../real", "real/./inside/"};
    // With links and dot steps resolved, the seven entries come down to four paths: real,
    // real/inside, real/missing/deeper and, in lower case, mixed/case. The third does not exist on
    // disk, so resolving has to cope with absent folders.
    const CompiledExclusions c = compile_exclusion_entries(entries, t.root());
    std::set<std::string> expected;
    for (const auto& entry : entries) {
        // The expected value is worked out one entry at a time. A trailing slash, as in
        // real/./inside/, is cut, and the size check keeps a lone slash from turning into an empty
        // string.
        std::string text = normalized_lower_path(t.root() / entry);
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        expected.insert(text);
    }
    // Compared as sets, so neither the order of the prefixes nor repeats matter.
    EXPECT_EQ(std::set<std::string>(c.prefixes.begin(), c.prefixes.end()), expected);
    EXPECT_TRUE(path_matches_user_exclusion(t.path("real/inside/x"), c));
    EXPECT_TRUE(path_matches_user_exclusion(t.path("mixed/case"), c));
}

TEST(Exclusions, HostileTextNeverWidensTheScan) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/dist/a", 1);
    ScanOptions options;
    // Quotes around nothing, bare separators, climbs above the root, a control character and bytes
    // that are not valid UTF-8.
    options.exclusion_entries = {
        "\"\"", "''", ";;", "../../..", "~", "a\x01b", std::string("\xff\xfe")};
    options.custom_target_names = {"..", "/etc", ".git", "src", "*", "\"'\"", std::string("\xff")};
    // The scan has to finish without an exception, and none of the custom names may get through
    // cleaning and produce an item.
    EXPECT_NO_THROW({
        const auto items = scan_all(t.path("p"), options);
        for (const auto& item : items) EXPECT_NE(item.rule_key.rfind("custom_target:", 0), 0u);
    });
}

TEST(CustomTargets, OnlyFoldersInProjectContextAndBuiltInsWin) {
    TempTree t;
    t.file_with("proj/package.json", "{}");
    // Matches the target without regard to case. The item keeps the configured spelling in its key
    // and the spelling on disk in its path.
    t.file("proj/Generated/x", 7);
    t.file("proj/generated.txt", 1);  // a file is never a custom target
    // The .git directly inside guards this folder, although its name and project context fit.
    t.file("proj/guarded/generated/.git/HEAD", 1);
    t.file("loose/generated/x", 1);  // no project context: entered like any folder
    t.file("proj/node_modules/y", 1);
    ScanOptions options;
    options.custom_target_names = {"generated", "node_modules"};
    const auto items = scan_all(t.root(), options);
    EXPECT_EQ(found(items, t.root()),
              (std::vector<std::string>{"custom_target:generated proj/Generated",
                                        "node_modules proj/node_modules"}));
    // Relies on the scan placing the Generated folder first.
    const auto& custom = items.front();
    EXPECT_EQ(custom.category, "Custom target: generated");
    EXPECT_EQ(custom.risk, REVIEW_RISK);
    EXPECT_EQ(custom.reason,
              "User-defined cleanup target 'generated' detected inside a project workspace. Custom "
              "targets require "
              "project context and final preview approval.");

    // With the built-in rule switched off, the custom target takes node_modules.
    std::atomic<bool> cancel{false};
    // The set of enabled rules is passed to the scanner directly here, so that a single one can be
    // taken out.
    auto keys = testing::all_keys();
    keys.erase("node_modules");
    const auto without = scan_for_cleanup_items(t.root(), keys, cancel, nullptr, options);
    EXPECT_EQ(found(without, t.root()),
              (std::vector<std::string>{"custom_target:generated proj/Generated",
                                        "custom_target:node_modules proj/node_modules"}));

    EXPECT_TRUE(custom_target_matches_item_rule(custom, path_from_text(custom.path)));
    // Same folder, but the key now names another target, so item and folder no longer agree.
    CleanupItem renamed = custom;
    renamed.rule_key = "custom_target:other";
    EXPECT_FALSE(custom_target_matches_item_rule(renamed, path_from_text(custom.path)));
    // The check reads the disk anew: a .git added after the scan makes it fail for an item that
    // passed a moment ago.
    t.dir("proj/Generated/.git");
    EXPECT_FALSE(custom_target_matches_item_rule(custom, path_from_text(custom.path)));
}

}  // namespace
}  // namespace clearvane
