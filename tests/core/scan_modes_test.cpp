/*
 * Checks how scan modes are read from text, written back as text and turned into a set of enabled
 * rule keys. A preset supplies three category flags, which form a ScanScope with the mode; the
 * scope and a set of disabled keys then decide the rules. The remaining tests pin exact display
 * strings, so a change to wording, name order or rule count fails here.
 */
#include <gtest/gtest.h>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"

namespace clearvane {
namespace {

TEST(ScanModes, TextsBothWaysWithAliasesAndUnknownText) {
    // Outer blanks are trimmed but case matters, so "recommended" matches nothing and falls back
    // to conservative, as empty and absent text do. "Node cleanup scan" differs from the text
    // written for node_only, so the parser must accept it as an alias.
    const std::vector<std::pair<std::optional<std::string>, ScanMode>> cases = {
        {"  Recommended  ", ScanMode::recommended},
        {"recommended", ScanMode::conservative},
        {"", ScanMode::conservative},
        {std::nullopt, ScanMode::conservative},
        {"Comprehensive", ScanMode::comprehensive},
        {"Node cleanup scan", ScanMode::node_only},
        {"Conservative (Least risk)", ScanMode::conservative},
        {"Custom", ScanMode::custom},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(parse_scan_mode(in), out) << in.value_or("<none>");
    const std::vector<std::pair<ScanMode, std::string>> texts = {
        {ScanMode::conservative, "Conservative (Lowest risk)"},
        {ScanMode::node_only, "Node modules only"},
        {ScanMode::recommended, "Recommended"},
        {ScanMode::comprehensive, "Comprehensive (Caution)"},
        {ScanMode::custom, "Custom"},
    };
    for (const auto& [mode, text] : texts) {
        EXPECT_EQ(scan_mode_text(mode), text);
        // Each written text must parse back to its mode; a display string changed without the
        // parser would fall back to conservative.
        EXPECT_EQ(parse_scan_mode(text), mode) << text;
    }
}

TEST(ScanModes, EnabledKeyCountsPerPreset) {
    const std::vector<std::pair<ScanMode, std::size_t>> cases = {{ScanMode::conservative, 7},
                                                                 {ScanMode::node_only, 1},
                                                                 {ScanMode::recommended, 29},
                                                                 {ScanMode::comprehensive, 33}};
    for (const auto& [mode, count] : cases) {
        const ScanModePreset* preset = scan_mode_preset(mode);
        // Stops the test on null, because the next line dereferences the preset.
        ASSERT_NE(preset, nullptr);
        ScanScope scope{mode, preset->include_low, preset->include_review, preset->include_caution};
        EXPECT_EQ(enabled_rule_keys_for_scope(scope, {}).size(), count) << scan_mode_text(mode);
    }
    EXPECT_EQ(scan_mode_preset(ScanMode::custom), nullptr);
    const auto conservative =
        enabled_rule_keys_for_scope({ScanMode::conservative, true, false, false}, {});
    // Spells out the seven keys counted above, so swapping one key for another fails even when the
    // count holds.
    EXPECT_EQ(conservative,
              (std::set<std::string>{"python_cache", "python_bytecode", "javascript_test_artifacts",
                                     "javascript_cache_files", "cmake_cache", "coverage_files",
                                     "os_junk"}));
}

TEST(ScanModes, NodeOnlyIgnoresFlagsAndDisabledKeysApplyEverywhere) {
    // The limit wins over whatever the category flags say.
    EXPECT_EQ(enabled_rule_keys_for_scope({ScanMode::node_only, true, true, true}, {}),
              std::set<std::string>{"node_modules"});
    // Disabling the one key that node_only allows leaves an empty set, not a fallback to other
    // rules.
    EXPECT_TRUE(
        enabled_rule_keys_for_scope({ScanMode::node_only, false, true, false}, {"node_modules"})
            .empty());
    const auto custom_caution =
        enabled_rule_keys_for_scope({ScanMode::custom, false, false, true}, {});
    // Caution alone gives four keys, which equals the gap between recommended (29) and
    // comprehensive (33).
    EXPECT_EQ(custom_caution, (std::set<std::string>{"yarn_project_cache", "project_temp_folders",
                                                     "project_log_folders", "project_log_files"}));
    auto recommended =
        enabled_rule_keys_for_scope({ScanMode::recommended, true, true, false}, {"generic_build"});
    // The 29 recommended keys less the disabled one; the next check proves that the right key
    // went.
    EXPECT_EQ(recommended.size(), 28u);
    EXPECT_FALSE(recommended.count("generic_build"));
}

TEST(ScanModes, Labels) {
    EXPECT_EQ(scan_scope_label(ScanMode::node_only, LOW_RISK), "Node modules only scan mode");
    EXPECT_EQ(scan_scope_label(ScanMode::recommended, REVIEW_RISK),
              "Rebuildable dependencies and build outputs");
    EXPECT_EQ(scan_category_label_for_risk(HIGH_RISK), "Advanced/caution categories");
    EXPECT_TRUE(caution_rules_available());
    // High risk depends on the last flag; the other two do not admit it.
    EXPECT_FALSE(risk_is_enabled_by_categories(HIGH_RISK, true, true, false));
}

TEST(ScanModes, ArtifactGroupSummaries) {
    // A summary stops after ten names and adds " ...": node and python are cut, while build has
    // exactly ten and gets no marker.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"node",
         "node_modules, bower_components, .next, .nuxt, .svelte-kit, .turbo, .pnpm-store, "
         ".pnpm-store-v3, "
         ".bun-cache, .yarn/cache ..."},
        {"python",
         ".venv, venv, env, virtualenv, __pycache__, .pytest_cache, .mypy_cache, .ruff_cache, "
         ".nox, .tox ..."},
        {"build",
         "dist, build, out, coverage, .coverage, coverage.xml, junit.xml, .DS_Store, Thumbs.db, "
         "desktop.ini"},
        {"dotnet", "bin, obj, .vs"},
        {"java_rust", "target, .gradle"},
        {"mobile", ".expo, .metro-cache, .dart_tool"},
        {"other_lang",
         "vendor, _build, deps, .build, .zig-cache, zig-cache, zig-out, vendor/bundle"},
        {"ide_cmake", "CMakeFiles, cmake-build-, CMakeCache.txt"},
        {"advanced", "tmp, temp, .tmp, .temp, logs, log, .log"},
        {"nope", "No built-in targets in this group."},
    };
    for (const auto& [group, text] : cases) EXPECT_EQ(artifact_group_summary(group), text) << group;
}

}  // namespace
}  // namespace clearvane
