/*
 * Lays out small folder trees on disk and checks which folders and files the scan reports because
 * of the project markers around them. Most tests go the whole way: a TempTree is filled, scan_all
 * walks it, and found turns the result into lines of rule key and relative path. These are
 * compared as a complete list, so an extra line fails as surely as a missing one. The rest is
 * asked of the marker and layout predicates directly. Trees are local to a test or helper call, so
 * nothing carries over.
 */
#include <gtest/gtest.h>

#include "scan_helpers.hpp"
#include "scanner/project_context.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::found;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

// Nest `name` `depth` folders below the folder holding `marker`; true when the scan reports it.
bool found_at_depth(const std::string& marker, const std::string& name, int depth,
                    const std::string& rule_key) {
    TempTree t;
    t.file_with("ws/" + marker, "x");
    std::string rel = "ws";
    // Depth 1 adds no folder, so the name lies right beside the marker; depth 3 gives
    // ws/lvl1/lvl2/name, where the marker's folder is the third one up.
    for (int i = 1; i < depth; ++i) rel += "/lvl" + std::to_string(i);
    t.file(rel + "/" + name + "/content.bin", 4);
    for (const auto& line : found(scan_all(t.root()), t.root())) {
        // The space after the key makes this a whole-key match, so a longer key with the same
        // beginning does not count. The path is not compared.
        if (line.rfind(rule_key + " ", 0) == 0) return true;
    }
    return false;
}

TEST(ProjectContext, EachKeyReachesItsLastLevelAndNotOneBeyond) {
    struct Case {
        std::string marker, name, rule_key;
        // Greatest distance at which the rule still fires, counting the folder that directly holds
        // the target as 1.
        int levels;
    };
    const std::vector<Case> cases = {
        {"package.json", "node_modules", "node_modules", 4},
        {"bower.json", "bower_components", "bower_components", 4},
        {"composer.lock", "vendor", "composer_vendor", 3},
        {"pyproject.toml", ".tox", "python_test_state", 3},
        {"package.json", "dist", "generic_build", 3},
        {"App.csproj", "bin", "dotnet_build", 2},
        {"App.sln", ".vs", "visual_studio_cache", 2},
        {"CMakeLists.txt", "CMakeFiles", "cmake_build", 3},
        {"Cargo.toml", "target", "rust_java_target", 4},
        {"gradlew", ".gradle", "gradle_project_cache", 4},
        {"pubspec.yaml", ".dart_tool", "flutter_dart_artifacts", 4},
        {"mix.exs", "_build", "elixir_build_artifacts", 4},
        {"Package.swift", ".build", "swift_build_artifacts", 4},
        {"build.zig", "zig-out", "zig_build_artifacts", 4},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(found_at_depth(c.marker, c.name, c.levels, c.rule_key))
            << c.rule_key << " at " << c.levels;
        // One more folder in between must silence the rule. With 4 levels,
        // ws/lvl1/lvl2/lvl3/node_modules is reported and ws/lvl1/lvl2/lvl3/lvl4/node_modules is
        // not.
        EXPECT_FALSE(found_at_depth(c.marker, c.name, c.levels + 1, c.rule_key))
            << c.rule_key << " beyond";
    }
}

TEST(ProjectContext, RubyBundleNeedsVendorParentAndGemfile) {
    TempTree t;
    t.file_with("app/Gemfile", "x");
    // Both bundle folders lie equally far from the Gemfile, so distance cannot explain why only
    // the one under vendor is expected.
    t.file("app/vendor/bundle/ruby/x.rb", 3);
    t.file("app/other/bundle/y.rb", 3);
    EXPECT_EQ(found(scan_all(t.root()), t.root()),
              std::vector<std::string>{"ruby_bundle_dependencies app/vendor/bundle"});
}

TEST(ProjectContext, MarkerNamesAreExactButSuffixesIgnoreCase) {
    TempTree t;
    // The odd case disqualifies this exact-name marker, so the node_modules beside it goes
    // unreported.
    t.file_with("a/package.JSON", "{}");
    t.file("a/node_modules/x", 1);
    t.file_with("b/App.CSPROJ", "x");
    t.file("b/obj/x", 1);
    t.file_with("c/.sln", "x");  // a name whose only dot leads has no extension
    t.file("c/bin/x", 1);
    t.file_with("d/app.vcxproj", "x");
    t.file("d/bin/x", 1);
    EXPECT_EQ(found(scan_all(t.root()), t.root()),
              (std::vector<std::string>{"dotnet_build b/obj", "dotnet_build d/bin"}));
    // The part from the last dot on counts, dot included. A single dot at either end of the name
    // gives an empty string.
    EXPECT_EQ(lower_extension("App.CSPROJ"), ".csproj");
    EXPECT_EQ(lower_extension(".sln"), "");
    EXPECT_EQ(lower_extension("a.tar.GZ"), ".gz");
    EXPECT_EQ(lower_extension("name."), "");
}

TEST(ProjectContext, VirtualEnvironmentLayouts) {
    TempTree t;
    // None of these folders has a project marker; the layout inside is the evidence. Here
    // pyvenv.cfg alone is enough.
    t.file_with("a/.venv/pyvenv.cfg", "home = /usr");
    t.file("b/venv/Scripts/python.exe", 1);
    t.dir("b/venv/Lib/site-packages");
    t.file("c/env/bin/python3", 1);
    t.file("d/virtualenv/Scripts/activate", 1);
    t.file("e/env/notes.txt", 1);  // a folder named env that is no environment
    t.file("e/env/sub/.DS_Store", 1);
    EXPECT_EQ(found(scan_all(t.root()), t.root()),
              (std::vector<std::string>{"python_venv a/.venv", "python_venv b/venv",
                                        "python_venv c/env", "python_venv d/virtualenv"}));
    EXPECT_FALSE(looks_like_python_venv(t.path("e/env")));
    // A plain file gets a false answer rather than an exception.
    EXPECT_FALSE(looks_like_python_venv(t.path("e/env/notes.txt")));
}

TEST(ProjectContext, ProtectedChildrenBlockProjectContextButNotNodeModules) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/build/out.o", 1);
    t.dir("p/build/.git");
    t.file("p/dist/.env.local", 1);
    // This one is reported, which proves that the project context holds. So build and dist are
    // missing because of the .git and .env.local directly inside them.
    t.file("p/coverage/lcov.info", 1);
    t.file("p/node_modules/dep/index.js", 1);
    // Lies below dep2, not directly in node_modules, and does not stop that folder from being
    // offered.
    t.dir("p/node_modules/dep2/.git");
    EXPECT_EQ(
        found(scan_all(t.root()), t.root()),
        (std::vector<std::string>{"generic_build p/coverage", "node_modules p/node_modules"}));
}

TEST(ProjectContext, FileRuleExtraConditions) {
    TempTree t;
    t.file("loose/a.pyc", 1);              // no project, not in __pycache__
    t.file("loose/__PYCACHE__/b.pyc", 1);  // any case
    t.file("photos/Thumbs.db", 1);         // photo folder without markers
    t.file_with("proj/package.json", "{}");
    t.file("proj/Thumbs.db", 1);
    t.file("proj/img/deep/.DS_Store", 1);  // marker three folders up, counting its own
    t.file("proj/a/b/c/.DS_Store", 1);     // four folders up: too far
    t.file("proj/.eslintcache", 1);
    t.file("proj/tsconfig.tsbuildinfo", 1);
    t.file("proj/CMakeCache.txt", 1);  // its own name is a CMake marker
    const auto lines = found(scan_all(t.root()), t.root());
    // loose/__PYCACHE__ appears as one folder, with no marker near it and its case kept; b.pyc
    // inside gets no line of its own.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "cmake_cache proj/CMakeCache.txt", "javascript_cache_files proj/.eslintcache",
                  "javascript_cache_files proj/tsconfig.tsbuildinfo", "os_junk proj/Thumbs.db",
                  "os_junk proj/img/deep/.DS_Store", "python_cache loose/__PYCACHE__"}));
}

TEST(ProjectContext, UnreadableOrMissingLevelsAreSkipped) {
    TempTree t;
    t.file_with("g/package.json", "{}");
    // Direct test with a path whose parent does not exist: the grandparent still counts.
    EXPECT_TRUE(has_project_context(t.path("g/missing/dist")));
    // Counting up from node_modules, x is 1, missing is 2 and g is 3, within the 4 allowed. In the
    // next check z, y, x and missing use up all 4 before g is reached.
    EXPECT_TRUE(has_marker_context(t.path("g/missing/x/node_modules"), NODE_PROJECT_MARKERS(), 4));
    EXPECT_FALSE(
        has_marker_context(t.path("g/missing/x/y/z/node_modules"), NODE_PROJECT_MARKERS(), 4));
    EXPECT_TRUE(folder_has_top_level_project_marker(t.path("g")));
    EXPECT_FALSE(folder_has_top_level_project_marker(t.path("nope")));
    // An empty version-control folder counts too, so a marker need not be a file.
    t.dir("h/.svn");
    EXPECT_TRUE(folder_has_top_level_project_marker(t.path("h")));
}

}  // namespace
}  // namespace clearvane
