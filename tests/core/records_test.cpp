/*
 * Checks the built-in rule catalogue and the calculations made on item records. The catalogue
 * tests guard its counts, its unique keys and folder names, and the two separate groupings each
 * rule belongs to. The record tests cover risk names, summaries, and age and size texts. They also
 * cover the space a selection gives back when several items hold links to the same file.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>

#include "core/records.hpp"
#include "core/rules.hpp"

namespace clearvane {
namespace {

TEST(RuleCatalogue, HasThirtyThreeRulesWithDocumentedCounts) {
    const auto& rules = RULES();
    // Stops here on a wrong size, so front() and back() below are not called on an empty list.
    ASSERT_EQ(rules.size(), 33u);
    std::map<RiskLevel, int> by_risk;
    std::map<ItemKind, int> by_kind;
    std::set<std::string> keys;
    for (const auto& r : rules) {
        ++by_risk[r.risk];
        ++by_kind[r.kind];
        // A set drops repeats, so its size equals the rule count only if no key is used twice.
        keys.insert(r.key);
        EXPECT_FALSE(r.description.empty()) << r.key;
        // A rule needs at least one exact name, suffix or prefix, otherwise it has no name to
        // match against.
        EXPECT_FALSE(r.exact_names.empty() && r.suffixes.empty() && r.prefixes.empty()) << r.key;
    }
    EXPECT_EQ(keys.size(), 33u);
    // Both splits must add up to the catalogue size: 7 + 22 + 4 = 33 by risk and 27 + 6 = 33 by
    // kind. A new rule changes the total and one count in each split.
    EXPECT_EQ(by_risk[LOW_RISK], 7);
    EXPECT_EQ(by_risk[REVIEW_RISK], 22);
    EXPECT_EQ(by_risk[HIGH_RISK], 4);
    // The catalogue's own kind column gives 27 folder rules and 6 file rules.
    EXPECT_EQ(by_kind[ItemKind::folder], 27);
    EXPECT_EQ(by_kind[ItemKind::file], 6);
    EXPECT_EQ(rules.front().key, "node_modules");
    EXPECT_EQ(rules.back().key, "ruby_bundle_dependencies");
}

TEST(RuleCatalogue, NoTwoFolderRulesShareAnExactName) {
    std::map<std::string, std::string> owner;
    for (const auto& r : RULES()) {
        if (r.kind != ItemKind::folder) continue;
        for (const auto& n : r.exact_names) {
            // emplace leaves an existing entry alone, so on a clash the message names the rule
            // that had the name first. A name listed twice in one rule fails as well.
            auto [it, fresh] = owner.emplace(n, r.key);
            EXPECT_TRUE(fresh) << n << " in " << r.key << " and " << it->second;
        }
    }
}

TEST(RuleCatalogue, GroupTables) {
    // The first text is the artifact group, the second the insight label. They are independent:
    // os_junk is "build" but "Caches", and javascript_cache is "node" but "Build output", so
    // neither can be derived from the other.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"node_modules", {"node", "Dependencies"}},
        {"composer_vendor", {"other_lang", "Dependencies"}},
        {"python_cache", {"python", "Caches"}},
        {"javascript_cache", {"node", "Build output"}},
        {"generic_build", {"build", "Build output"}},
        {"cmake_build", {"ide_cmake", "Build output"}},
        {"visual_studio_cache", {"dotnet", "Caches"}},
        {"os_junk", {"build", "Caches"}},
        {"project_log_files", {"advanced", "Temporary files"}},
        {"flutter_dart_artifacts", {"mobile", "Build output"}},
        {"ruby_bundle_dependencies", {"other_lang", "Dependencies"}},
    };
    for (const auto& [key, groups] : expected) {
        const CleanupRule* rule = find_rule(key);
        // Must be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(rule, nullptr) << key;
        EXPECT_EQ(rule_artifact_group(*rule), groups.first) << key;
        EXPECT_EQ(insight_group_for_rule_key(key), groups.second) << key;
    }
    // Every built-in rule sits in one of the first four insight groups.
    for (const auto& r : RULES()) EXPECT_NE(insight_group_for_rule_key(r.key), "Other") << r.key;

    CleanupItem custom;
    // Keys made for custom targets are not in the catalogue, so their items end up in Other.
    custom.rule_key = "custom_target:tools";
    EXPECT_EQ(insight_group_for_item(custom), "Other");

    CleanupRule unknown;
    unknown.key = "not_in_catalogue";
    // An empty artifact group is read as "build". Once the field is set its value is returned,
    // even for a rule that is not in the catalogue.
    unknown.artifact_group = "";
    EXPECT_EQ(rule_artifact_group(unknown), "build");
    unknown.artifact_group = "python";
    EXPECT_EQ(rule_artifact_group(unknown), "python");
    EXPECT_EQ(find_rule("not_in_catalogue"), nullptr);
    EXPECT_EQ(ARTIFACT_GROUP_LABELS().size(), 9u);
}

TEST(RiskAndKindTexts, RoundTripAndRefuseOtherSpellings) {
    for (RiskLevel risk : ALL_RISK_LEVELS) EXPECT_EQ(risk_from_text(risk_text(risk)), risk);
    EXPECT_EQ(risk_text(LOW_RISK), "Low Risk");
    EXPECT_EQ(risk_text(REVIEW_RISK), "Review Needed");
    EXPECT_EQ(risk_text(HIGH_RISK), "Caution");
    // Matching is case-sensitive, and "All risks" is not a level, so both give no value instead of
    // some default risk.
    EXPECT_EQ(risk_from_text("low risk"), std::nullopt);
    EXPECT_EQ(risk_from_text("All risks"), std::nullopt);
    EXPECT_EQ(item_kind_text(ItemKind::folder), "Folder");
    EXPECT_EQ(item_kind_text(ItemKind::file), "File");
}

TEST(Summarize, CountsRisksMarksSizesAndLongPathsInOnePass) {
    auto item = [](RiskLevel risk, std::uint64_t size, bool marked, bool long_path) {
        CleanupItem result;
        result.risk = risk;
        result.size_bytes = size;
        result.selected = marked;
        result.long_path_warning = long_path;
        return result;
    };
    // The flags are spread so that each figure has its own set of items: marked bytes are 10 +
    // 100, while long paths are counted on the second and third items, only one of which is
    // marked.
    const ItemSummary summary =
        summarize({item(LOW_RISK, 10, true, false), item(LOW_RISK, 5, false, true),
                   item(REVIEW_RISK, 100, true, true), item(HIGH_RISK, 1000, false, false)});
    EXPECT_EQ(summary.count, 4u);
    EXPECT_EQ(summary.total_bytes, 1115u);
    EXPECT_EQ(summary.marked, 2u);
    EXPECT_EQ(summary.marked_bytes, 110u);
    EXPECT_EQ(summary.of_risk(LOW_RISK), 2u);
    EXPECT_EQ(summary.of_risk(REVIEW_RISK), 1u);
    EXPECT_EQ(summary.of_risk(HIGH_RISK), 1u);
    EXPECT_EQ(summary.long_path_warnings, 2u);
    // An empty list must give zeros.
    const ItemSummary empty = summarize({});
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.total_bytes, 0u);
}

TEST(CleanupItemTexts, AgeAndModified) {
    // -1 stands for an age that is not known and must not be shown as a number of days.
    const std::vector<std::pair<std::int64_t, std::string>> ages = {
        {-1, "Unknown"}, {0, "Today"}, {1, "1 day"}, {2, "2 days"}, {1234, "1,234 days"}};
    for (const auto& [days, text] : ages) EXPECT_EQ(format_age_text(days), text) << days;
    EXPECT_EQ(format_modified_text(0), "Unknown");
    EXPECT_EQ(format_modified_text(-5), "Unknown");
    // Only the length, the year and two separators are checked. The moment is in the middle of
    // 2024, so no time zone can move it into another year, but the day and hour could differ.
    const std::string shown = format_modified_text(1717232700.0);
    // An ASSERT, since the checks below index up to position 13.
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown.substr(0, 4), "2024");
    EXPECT_EQ(shown[10], ' ');
    EXPECT_EQ(shown[13], ':');

    CleanupItem item;
    item.size_bytes = 1536;
    EXPECT_EQ(item.size_text(), "1.50 KB");
}

// Items holding links of files, each file given as (inode, bytes, links in all, links here).
CleanupItem holding(std::uint64_t own_frees,
                    const std::vector<std::array<std::uint64_t, 4>>& files) {
    CleanupItem item;
    item.space_counted = true;
    item.frees_bytes = own_frees;
    item.shared_files = files.size();
    auto shared = std::make_shared<std::vector<SharedFile>>();
    // The first field is the same for all files, so here the inode alone decides whether two items
    // hold the same file.
    for (const auto& f : files) shared->push_back({7, f[0], f[1], f[2], f[3]});
    // Without shared files the pointer stays null, so the "plain" item also tests that
    // selection_space accepts a null list.
    if (!shared->empty()) item.shared_in_scan = shared;
    return item;
}

TEST(SelectionSpace, SharedFilesComeBackOnlyWithAllTheirLinksAndOnlyOnce) {
    // File 1 (4 KB) has one link in each of a and b; file 2 (8 KB) three links, one in each
    // of a, b and c; file 3 (16 KB) two links in c and one in a.
    const CleanupItem a = holding(100, {{1, 4096, 2, 1}, {2, 8192, 3, 1}, {3, 16384, 3, 1}});
    const CleanupItem b = holding(200, {{1, 4096, 2, 1}, {2, 8192, 3, 1}});
    const CleanupItem c = holding(300, {{2, 8192, 3, 1}, {3, 16384, 3, 2}});
    const CleanupItem plain = holding(50, {});
    struct Case {
        std::vector<const CleanupItem*> items;
        std::uint64_t frees;
        bool kept_elsewhere;
    };
    // A file's bytes count once, and only when the links held by the chosen items add up to all
    // its links. For a and c, file 3 has 1 + 2 of 3 links, so 16384 is added to 100 + 300. File 2
    // has only 2 of 3 and file 1 only 1 of 2, so they add nothing and kept_elsewhere is true.
    // Adding b completes both.
    const std::vector<Case> cases = {
        {{}, 0, false},
        {{&plain}, 50, false},
        {{&a}, 100, true},
        {{&a, &plain}, 150, true},
        {{&a, &b}, 300 + 4096, true},
        {{&a, &c}, 400 + 16384, true},
        {{&a, &b, &c}, 600 + 4096 + 8192 + 16384, false},
        {{&a, &b, &c, &plain}, 650 + 4096 + 8192 + 16384, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SelectionSpace space = selection_space(cases[i].items);
        EXPECT_EQ(space.frees_bytes, cases[i].frees) << "case " << i;
        EXPECT_EQ(space.kept_elsewhere, cases[i].kept_elsewhere) << "case " << i;
    }
    // The items are not marked as selected, so this function counts what it is given without
    // looking at the mark.
    EXPECT_EQ(selection_frees_bytes({a, b, c}), 600u + 4096 + 8192 + 16384);
}

TEST(CleanupItemTexts, FreesAndProjectIdle) {
    CleanupItem item;
    item.frees_bytes = 40u << 20;
    EXPECT_EQ(item.frees_text(), "40.00 MB");
    // Unlike the age text, 0 days reads "Active" here and not "Today".
    const std::vector<std::pair<std::int64_t, std::string>> idle = {
        {-1, "Unknown"}, {0, "Active"}, {1, "1 day"}, {1234, "1,234 days"}};
    for (const auto& [days, text] : idle) {
        item.project_idle_days = days;
        EXPECT_EQ(item.project_idle_text(), text) << days;
    }
    // A time of 0 means unknown and gives -1, the value the texts show as "Unknown".
    EXPECT_EQ(days_since(0, 1e9), -1);
    // Three days and one second is still 3, as part days are dropped.
    EXPECT_EQ(days_since(1e9 - 86400 * 3 - 1, 1e9), 3);
    // A time 500 seconds in the future gives 0. Rounding down would give -1, which would wrongly
    // read as unknown.
    EXPECT_EQ(days_since(1e9 + 500, 1e9), 0);
}

}  // namespace
}  // namespace clearvane
