/*
 * Holds the built-in catalogue of cleanup rules and the tables that sort those rules into groups.
 * RULES is the source of the keys: find_rule indexes it, all_rule_keys lists it, and two private
 * tables map the same keys to an artifact group id and to an insight group name. Each table is a
 * function-local static, built on first call and constant afterwards, so callers can hold
 * references to it and no set-up call is needed. Adding a rule means touching RULES and both key
 * tables, since a key absent from a table falls back to a general group without any error.
 */
#include "core/rules.hpp"

#include <unordered_map>

namespace clearvane {

namespace {

// Fills a CleanupRule from positional arguments so that each row of the catalogue stays compact.
// The three string lists stand next to each other and have the same type, so swapping exact names,
// suffixes and prefixes still compiles and silently changes what the rule describes; check their
// order when adding a row. The artifact_group field is not a parameter and keeps its default
// "build", which is why the group of a built-in rule has to be looked up with rule_artifact_group
// and not read from the field.
CleanupRule rule(std::string key, std::string label, ItemKind kind, RiskLevel risk,
                 std::vector<std::string> exact_names, std::vector<std::string> suffixes,
                 std::vector<std::string> prefixes, ContextKind context, std::string description,
                 std::vector<std::string> parent_names) {
    CleanupRule r;
    r.key = std::move(key);
    r.label = std::move(label);
    r.kind = kind;
    r.risk = risk;
    r.exact_names = std::move(exact_names);
    r.suffixes = std::move(suffixes);
    r.prefixes = std::move(prefixes);
    r.context = context;
    r.description = std::move(description);
    r.parent_names = std::move(parent_names);
    return r;
}

// Rule key to artifact group id. The ids on the right must match the first members in
// ARTIFACT_GROUP_LABELS, and nothing checks this at compile time: a misspelt id would simply have
// no label there. Grouping follows the ecosystem more than the risk, so yarn_project_cache sits
// under "node" although it is a caution-level rule, while the temporary and log rules share
// "advanced". Every key in RULES has an entry here, so the fallback in rule_artifact_group serves
// rules from elsewhere.
const std::unordered_map<std::string, std::string>& rule_artifact_groups() {
    static const std::unordered_map<std::string, std::string> table = {
        {"node_modules", "node"},
        {"bower_components", "node"},
        {"composer_vendor", "other_lang"},
        {"python_venv", "python"},
        {"python_cache", "python"},
        {"python_test_state", "python"},
        {"python_bytecode", "python"},
        {"javascript_cache", "node"},
        {"node_package_manager_caches", "node"},
        {"yarn_project_cache", "node"},
        {"javascript_test_artifacts", "node"},
        {"javascript_test_reports", "node"},
        {"javascript_cache_files", "node"},
        {"generic_build", "build"},
        {"rust_java_target", "java_rust"},
        {"gradle_project_cache", "java_rust"},
        {"dotnet_build", "dotnet"},
        {"cmake_build", "ide_cmake"},
        {"cmake_cache", "ide_cmake"},
        {"visual_studio_cache", "dotnet"},
        {"python_package_artifacts", "python"},
        {"coverage_files", "build"},
        {"os_junk", "build"},
        {"project_temp_folders", "advanced"},
        {"project_log_folders", "advanced"},
        {"project_log_files", "advanced"},
        {"notebook_checkpoints", "python"},
        {"mobile_framework_artifacts", "mobile"},
        {"flutter_dart_artifacts", "mobile"},
        {"elixir_build_artifacts", "other_lang"},
        {"swift_build_artifacts", "other_lang"},
        {"zig_build_artifacts", "other_lang"},
        {"ruby_bundle_dependencies", "other_lang"},
    };
    return table;
}

// Rule key to insight group, a second and independent sorting by the kind of content instead of
// the ecosystem. The names on the right are display texts and must be spelled exactly as in
// INSIGHT_GROUPS, since they are plain strings with no shared constant. A key's wording does not
// decide its group: javascript_cache and gradle_project_cache count as "Build output", whereas
// coverage_files and javascript_test_reports count as "Caches". Change an entry here without
// touching the artifact group table and the two views will simply sort that rule differently.
const std::unordered_map<std::string, std::string>& insight_rule_to_group() {
    static const std::unordered_map<std::string, std::string> table = {
        {"node_modules", "Dependencies"},
        {"bower_components", "Dependencies"},
        {"composer_vendor", "Dependencies"},
        {"python_venv", "Dependencies"},
        {"python_cache", "Caches"},
        {"python_test_state", "Caches"},
        {"python_bytecode", "Caches"},
        {"javascript_cache", "Build output"},
        {"node_package_manager_caches", "Caches"},
        {"yarn_project_cache", "Caches"},
        {"javascript_test_artifacts", "Caches"},
        {"javascript_test_reports", "Caches"},
        {"javascript_cache_files", "Caches"},
        {"generic_build", "Build output"},
        {"rust_java_target", "Build output"},
        {"gradle_project_cache", "Build output"},
        {"dotnet_build", "Build output"},
        {"cmake_build", "Build output"},
        {"cmake_cache", "Caches"},
        {"visual_studio_cache", "Caches"},
        {"python_package_artifacts", "Build output"},
        {"coverage_files", "Caches"},
        {"os_junk", "Caches"},
        {"project_temp_folders", "Temporary files"},
        {"project_log_folders", "Temporary files"},
        {"project_log_files", "Temporary files"},
        {"notebook_checkpoints", "Caches"},
        {"mobile_framework_artifacts", "Build output"},
        {"flutter_dart_artifacts", "Build output"},
        {"elixir_build_artifacts", "Build output"},
        {"swift_build_artifacts", "Build output"},
        {"zig_build_artifacts", "Build output"},
        {"ruby_bundle_dependencies", "Dependencies"},
    };
    return table;
}

}  // namespace

// The catalogue, in a fixed order that all_rule_keys passes on. Keys must be unique, because
// find_rule and both group tables look rules up by key alone. The returned vector is constant and
// lives until the program ends, so references and pointers to its elements stay valid between
// calls. The key is also what items carry in rule_key, so renaming one means changing both group
// tables with it, or its items will drop into the fallback groups.
const std::vector<CleanupRule>& RULES() {
    // Each row pairs name patterns with the surroundings they need. Names that belong to a single
    // tool, such as "__pycache__" or ".DS_Store", use ContextKind::none, while everyday names such
    // as "build", "bin" or "tmp" ask for a project context. Two rows also name a parent folder,
    // because the context alone would be too broad: "cache" and "unplugged" are tied to ".yarn",
    // and "bundle" to "vendor". No exact name is listed in two rows, so keep new names distinct or
    // it becomes unclear which rule describes a folder.
    static const std::vector<CleanupRule> rules = {
        rule("node_modules", "Node modules", ItemKind::folder, REVIEW_RISK, {"node_modules"}, {},
             {}, ContextKind::node,
             "Project node_modules dependency folder detected next to package.json or a JavaScript "
             "lockfile. Usually rebuildable with npm, yarn, pnpm, or bun, but cleanup may require "
             "reinstalling packages.",
             {}),
        rule("bower_components", "Bower components", ItemKind::folder, REVIEW_RISK,
             {"bower_components"}, {}, {}, ContextKind::node,
             "Legacy Bower/front-end dependency folder detected in a JavaScript project. Usually "
             "rebuildable from project dependency metadata, but review before removing.",
             {}),
        rule("composer_vendor", "Composer vendor dependencies", ItemKind::folder, REVIEW_RISK,
             {"vendor"}, {}, {}, ContextKind::composer,
             "Composer dependency folder detected next to composer.json or composer.lock. Usually "
             "rebuildable with composer install. Review before removing.",
             {}),
        rule("python_venv", "Python virtual environment", ItemKind::folder, REVIEW_RISK,
             {".venv", "venv", "env", "virtualenv"}, {}, {}, ContextKind::python_venv,
             "Confirmed Python virtual environment. Usually rebuildable by recreating the "
             "environment and reinstalling packages. Clearvane intentionally does not target .env "
             "files.",
             {}),
        rule("python_cache", "Python cache artifacts", ItemKind::folder, LOW_RISK,
             {"__pycache__", ".pytest_cache", ".mypy_cache", ".ruff_cache"}, {}, {},
             ContextKind::none,
             "Generated Python cache, test-cache, type-checking, and linting artifacts.", {}),
        rule("python_test_state", "Python test environments/state", ItemKind::folder, REVIEW_RISK,
             {".nox", ".tox", ".hypothesis"}, {}, {}, ContextKind::project,
             "Python test/session environment or saved test-state folder. Review before cleanup "
             "because these folders can contain rebuildable test environments or useful failure "
             "examples.",
             {}),
        rule("python_bytecode", "Python bytecode", ItemKind::file, LOW_RISK, {}, {".pyc", ".pyo"},
             {}, ContextKind::none, "Generated Python bytecode files.", {}),
        rule("javascript_cache", "JavaScript framework cache/build", ItemKind::folder, REVIEW_RISK,
             {".next", ".nuxt", ".svelte-kit", ".turbo", ".parcel-cache", ".vite", ".angular",
              ".cache", ".docusaurus", ".rpt2_cache", ".rollup.cache", ".webpack-cache", ".output"},
             {}, {}, ContextKind::project,
             "Generated frontend framework build/cache folders detected near project files.", {}),
        rule("node_package_manager_caches", "Node package-manager project caches", ItemKind::folder,
             REVIEW_RISK, {".pnpm-store", ".pnpm-store-v3", ".bun-cache"}, {}, {},
             ContextKind::node,
             "Project-local pnpm/Bun store or cache folder. Usually rebuildable, but review before "
             "cleanup because package-manager caches may need to be recreated before the project "
             "works normally again.",
             {}),
        rule("yarn_project_cache", "Yarn zero-install/cache folders", ItemKind::folder, HIGH_RISK,
             {"cache", "unplugged"}, {}, {}, ContextKind::node,
             "Yarn project cache or unplugged folder under .yarn. Advanced cleanup candidate: some "
             "teams intentionally keep these folders for zero-installs/offline installs. Clean "
             "only if you know the project can reinstall dependencies later.",
             {".yarn"}),
        rule(
            "javascript_test_artifacts", "JavaScript test/cache artifacts", ItemKind::folder,
            LOW_RISK, {".nyc_output", ".jest-cache", ".vitest"}, {}, {}, ContextKind::node,
            "Generated JavaScript coverage/test-runner cache artifacts detected in a Node project.",
            {}),
        rule("javascript_test_reports", "JavaScript test reports", ItemKind::folder, REVIEW_RISK,
             {"playwright-report", "test-results"}, {}, {}, ContextKind::node,
             "Generated JavaScript test report/output folder. Review before cleanup because "
             "reports, traces, screenshots, or logs may be useful for debugging.",
             {}),
        rule("javascript_cache_files", "JavaScript cache files", ItemKind::file, LOW_RISK,
             {".eslintcache", ".stylelintcache"}, {".tsbuildinfo"}, {}, ContextKind::project,
             "Generated JavaScript/TypeScript cache files detected near project files.", {}),
        rule("generic_build", "Project build output", ItemKind::folder, REVIEW_RISK,
             {"dist", "build", "out", "coverage", "storybook-static"}, {}, {}, ContextKind::project,
             "Common generated build or coverage output detected near project files. Review "
             "because some teams store hand-created files in folders with these names.",
             {}),
        rule("rust_java_target", "Rust/Java build target", ItemKind::folder, REVIEW_RISK,
             {"target"}, {}, {}, ContextKind::rust_java,
             "Common Rust, Maven, and Gradle build output. Usually rebuildable but can be large.",
             {}),
        rule("gradle_project_cache", "Gradle project cache", ItemKind::folder, REVIEW_RISK,
             {".gradle"}, {}, {}, ContextKind::gradle,
             "Gradle project cache detected near project files. Usually rebuildable.", {}),
        rule("dotnet_build", ".NET build output", ItemKind::folder, REVIEW_RISK, {"bin", "obj"}, {},
             {}, ContextKind::dotnet,
             ".NET build output, detected only near .csproj, .fsproj, .vbproj, or .sln files.", {}),
        rule("cmake_build", "CMake/IDE build output", ItemKind::folder, REVIEW_RISK, {"CMakeFiles"},
             {}, {"cmake-build-"}, ContextKind::cmake,
             "Generated CMake build folders, commonly created by CMake, CLion, and other IDEs.",
             {}),
        rule("cmake_cache", "CMake cache file", ItemKind::file, LOW_RISK, {"CMakeCache.txt"}, {},
             {}, ContextKind::cmake,
             "Generated CMake cache file detected near CMake project files.", {}),
        rule("visual_studio_cache", "Visual Studio workspace cache", ItemKind::folder, REVIEW_RISK,
             {".vs"}, {}, {}, ContextKind::visual_studio,
             "Visual Studio workspace cache detected next to a solution/project file. Usually "
             "rebuildable.",
             {}),
        rule("python_package_artifacts", "Python package artifacts", ItemKind::folder, REVIEW_RISK,
             {".eggs", "htmlcov"}, {".egg-info"}, {}, ContextKind::project,
             "Generated Python packaging or coverage-report artifacts detected near project files.",
             {}),
        rule("coverage_files", "Coverage/report files", ItemKind::file, LOW_RISK,
             {".coverage", "coverage.xml", "junit.xml"}, {}, {}, ContextKind::project,
             "Generated test coverage or test-report files detected near project files.", {}),
        rule("os_junk", "OS metadata files", ItemKind::file, LOW_RISK,
             {".DS_Store", "Thumbs.db", "desktop.ini"}, {}, {}, ContextKind::none,
             "Generated operating-system metadata files.", {}),
        rule("project_temp_folders", "Project temporary folders", ItemKind::folder, HIGH_RISK,
             {"tmp", "temp", ".tmp", ".temp"}, {}, {}, ContextKind::project,
             "Project-local temporary folder detected near project markers. This category is "
             "caution-level because teams sometimes store scratch files intentionally. Review "
             "carefully before cleanup.",
             {}),
        rule("project_log_folders", "Project log folders", ItemKind::folder, HIGH_RISK,
             {"logs", "log"}, {}, {}, ContextKind::project,
             "Project-local log folder detected near project markers. Logs are often rebuildable "
             "but may be useful for debugging. Review carefully before cleanup.",
             {}),
        rule("project_log_files", "Project log files", ItemKind::file, HIGH_RISK, {}, {".log"}, {},
             ContextKind::project,
             "Project-local log file. Review before cleanup because logs can be useful for "
             "debugging or audits.",
             {}),
        rule("notebook_checkpoints", "Notebook checkpoints", ItemKind::folder, REVIEW_RISK,
             {".ipynb_checkpoints"}, {}, {}, ContextKind::project,
             "Jupyter-generated notebook checkpoints. Review before removing if you rely on "
             "checkpoint restore.",
             {}),
        rule("mobile_framework_artifacts", "Mobile framework artifacts", ItemKind::folder,
             REVIEW_RISK, {".expo", ".metro-cache"}, {}, {}, ContextKind::node,
             "Generated Expo/Metro mobile framework cache detected in a JavaScript project.", {}),
        rule("flutter_dart_artifacts", "Flutter/Dart artifacts", ItemKind::folder, REVIEW_RISK,
             {".dart_tool"}, {}, {}, ContextKind::flutter_dart,
             "Generated Flutter/Dart tool state detected near pubspec files. Usually recreated by "
             "pub get or Flutter tooling.",
             {}),
        rule("elixir_build_artifacts", "Elixir build/dependency artifacts", ItemKind::folder,
             REVIEW_RISK, {"_build", "deps"}, {}, {}, ContextKind::elixir,
             "Generated Elixir build output or dependencies detected near mix.exs. Usually "
             "rebuildable with Mix.",
             {}),
        rule("swift_build_artifacts", "Swift package build artifacts", ItemKind::folder,
             REVIEW_RISK, {".build"}, {}, {}, ContextKind::swift,
             "Generated Swift Package Manager build artifacts detected near Package.swift.", {}),
        rule("zig_build_artifacts", "Zig build artifacts", ItemKind::folder, REVIEW_RISK,
             {".zig-cache", "zig-cache", "zig-out"}, {}, {}, ContextKind::zig,
             "Generated Zig build cache/output detected near build.zig.", {}),
        rule("ruby_bundle_dependencies", "Ruby bundled dependencies", ItemKind::folder, REVIEW_RISK,
             {"bundle"}, {}, {}, ContextKind::ruby,
             "Bundler vendor/bundle dependencies detected near a Ruby project. Usually rebuildable "
             "with bundle install.",
             {"vendor"}),
    };
    return rules;
}

// Looks a rule up by its exact key and returns null when the catalogue has no such key, so callers
// must test the result before using it. That includes any key formed with CUSTOM_RULE_PREFIX, as
// no built-in key starts that way. The pointer refers to the element inside RULES and not to a
// copy: the caller must not delete it, and may keep it for as long as the program runs.
const CleanupRule* find_rule(const std::string& key) {
    // Built once, on the first lookup, and later calls just search it. The initialiser calls
    // RULES, so the vector is complete before the index exists and, as statics are destroyed in
    // reverse order, outlives it. The stored pointers would dangle if the vector ever grew or was
    // reassigned, which its const type rules out.
    static const std::unordered_map<std::string, const CleanupRule*> index = [] {
        std::unordered_map<std::string, const CleanupRule*> map;
        // The loop variable has to be a reference; with a copy, the map would store the address of
        // a local that dies at the end of each pass. If two rules shared a key, emplace would keep
        // the first and ignore the second without notice.
        for (const auto& r : RULES()) map.emplace(r.key, &r);
        return map;
    }();
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

// Returns a fresh vector in catalogue order, which the caller may sort or filter without affecting
// RULES. It covers the built-in rules and nothing else, so keys of custom targets do not appear.
std::vector<std::string> all_rule_keys() {
    std::vector<std::string> keys;
    for (const auto& r : RULES()) keys.push_back(r.key);
    return keys;
}

// Artifact group ids with their display labels, held as a vector of pairs and not a map so that
// the order written here is preserved for whoever iterates over it. Every id used in the private
// group table has an entry. A new group needs a line here as well as in that table, and the id
// "build" must stay, because rule_artifact_group falls back to it.
const std::vector<std::pair<std::string, std::string>>& ARTIFACT_GROUP_LABELS() {
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"node", "Node/frontend"},
        {"python", "Python"},
        {"build", "Build/test output"},
        {"dotnet", ".NET / Visual Studio"},
        {"java_rust", "Java/Rust/Gradle"},
        {"mobile", "Mobile / Flutter / Dart"},
        {"other_lang", "Other language ecosystems"},
        {"ide_cmake", "IDE / CMake"},
        {"advanced", "Advanced/caution"},
    };
    return labels;
}

// The insight groups in a fixed order. The first four are the values found in the private insight
// table; "Other" comes from no table entry and is what insight_group_for_rule_key returns for
// unknown keys, so it has to remain in this list even though no built-in rule maps to it.
const std::vector<std::string>& INSIGHT_GROUPS() {
    static const std::vector<std::string> groups = {"Dependencies", "Build output", "Caches",
                                                    "Temporary files", "Other"};
    return groups;
}

// The table takes precedence over the rule's own artifact_group field. A built-in rule such as
// node_modules still carries the default "build" in that field, and yields "node" only because the
// table is asked first; reversing the two steps would put every built-in rule under "build".
std::string rule_artifact_group(const CleanupRule& rule) {
    const auto& table = rule_artifact_groups();
    auto it = table.find(rule.key);
    if (it != table.end()) return it->second;
    // Reached by rules whose key is not in the table, where the field may have been set by whoever
    // created the rule. An empty field is treated like the default, so the result is not an empty
    // id unless a table entry were empty.
    return rule.artifact_group.empty() ? "build" : rule.artifact_group;
}

// Takes the bare key and not a rule, so it also works for items whose rule is not in the
// catalogue: find_rule would give null for them, while this still returns a usable group name.
std::string insight_group_for_rule_key(const std::string& rule_key) {
    const auto& table = insight_rule_to_group();
    auto it = table.find(rule_key);
    // Unknown and empty keys both miss the table and give "Other". Returning by value means the
    // literal and the stored string reach the caller in the same way, with no reference to keep
    // alive.
    return it == table.end() ? "Other" : it->second;
}

std::string insight_group_for_item(const CleanupItem& item) {
    // The group depends on the rule key alone; the item's category and risk play no part, so two
    // items found by the same rule land in the same insight group.
    return insight_group_for_rule_key(item.rule_key);
}

}  // namespace clearvane
