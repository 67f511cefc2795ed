#include <gtest/gtest.h>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"

namespace clearvane {
namespace {

TEST(ScanModes, NormaliseValuesAndAliases) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"  Recommended  ", "Recommended"},
        {"recommended", "Conservative (Lowest risk)"},
        {"", "Conservative (Lowest risk)"},
        {std::nullopt, "Conservative (Lowest risk)"},
        {"Comprehensive", "Comprehensive (Caution)"},
        {"Node cleanup scan", "Node modules only"},
        {"Conservative (Least risk)", "Conservative (Lowest risk)"},
        {"Custom", "Custom"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalize_scan_mode(in), out) << in.value_or("<none>");
}

TEST(ScanModes, EnabledKeyCountsPerPreset) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"Conservative (Lowest risk)", 7},
        {"Node modules only", 1},
        {"Recommended", 29},
        {"Comprehensive (Caution)", 33}};
    for (const auto& [mode, count] : cases) {
        const auto& preset = SCAN_MODE_PRESETS().at(mode);
        ScanScope scope{parse_scan_mode(mode), preset.include_low, preset.include_review,
                        preset.include_caution};
        EXPECT_EQ(enabled_rule_keys_for_scope(scope, {}).size(), count) << mode;
    }
    const auto conservative =
        enabled_rule_keys_for_scope({ScanMode::conservative, true, false, false}, {});
    EXPECT_EQ(conservative,
              (std::set<std::string>{"python_cache", "python_bytecode", "javascript_test_artifacts",
                                     "javascript_cache_files", "cmake_cache", "coverage_files",
                                     "os_junk"}));
}

TEST(ScanModes, NodeOnlyIgnoresFlagsAndDisabledKeysApplyEverywhere) {
    // The limit wins over whatever the category flags say.
    EXPECT_EQ(enabled_rule_keys_for_scope({ScanMode::node_only, true, true, true}, {}),
              std::set<std::string>{"node_modules"});
    EXPECT_TRUE(
        enabled_rule_keys_for_scope({ScanMode::node_only, false, true, false}, {"node_modules"})
            .empty());
    const auto custom_caution =
        enabled_rule_keys_for_scope({ScanMode::custom, false, false, true}, {});
    EXPECT_EQ(custom_caution, (std::set<std::string>{"yarn_project_cache", "project_temp_folders",
                                                     "project_log_folders", "project_log_files"}));
    auto recommended =
        enabled_rule_keys_for_scope({ScanMode::recommended, true, true, false}, {"generic_build"});
    EXPECT_EQ(recommended.size(), 28u);
    EXPECT_FALSE(recommended.count("generic_build"));
}

TEST(ScanModes, Labels) {
    EXPECT_EQ(scan_scope_label("Node modules only", LOW_RISK), "Node modules only scan mode");
    EXPECT_EQ(scan_scope_label("Recommended", REVIEW_RISK),
              "Rebuildable dependencies and build outputs");
    EXPECT_EQ(scan_category_label_for_risk(HIGH_RISK), "Advanced/caution categories");
    EXPECT_TRUE(caution_rules_available());
    EXPECT_FALSE(risk_is_enabled_by_categories(HIGH_RISK, true, true, false));
}

TEST(ScanModes, ArtifactGroupSummaries) {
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
