/*
 * Checks the gate that decides whether an item found by a scan may still be moved, given what is
 * on disk now. Most cases are rows of GATE_CASES: a row builds a project, records an item, changes
 * the disk or the item, and states the expected answer and note. Since the gate reports the first
 * test that fails, the notes also pin the order of its tests. The remaining tests cover the scan
 * root, narrowed rule sets, path comparison, the Windows long-path refusal and the set of rules
 * checked for project markers.
 */
#include "cleanup/validation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "cleanup_fixture.hpp"
#include "platform/os.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

struct GateCase {
    const char* name;
    // Builds the fixture, returns the item as scanned, and changes the file system
    // the way it changed between scan and cleanup.
    std::function<CleanupItem(CleanupWorkspace&)> arrange;
    bool ok;
    // Compared as a whole, so a refusal for the wrong reason fails the row even when ok is as
    // expected.
    const char* note;
    // When true, the item's own path is passed as the scan root. The default lets the other rows
    // leave it out.
    bool root_is_item = false;
};

const GateCase GATE_CASES[] = {
    {"unchanged build folder passes",
     [](CleanupWorkspace& w) { return item_for(w.node_project_with_dist("app"), "generic_build"); },
     true, "Validated."},
    {"deleted after the scan",
     [](CleanupWorkspace& w) {
         // The item is recorded while the folder still exists, as a scan would do. Recording it
         // after the rename would test a different situation.
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         fs::rename(w.ws("app/dist"), w.tree().path("elsewhere"));
         return item;
     },
     false, "Path no longer exists."},
    {"replaced by a link to a folder inside the root",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         w.tree().dir("ws/app/other");
         fs::rename(w.ws("app/dist"), w.tree().path("elsewhere"));
         // The link's destination lies inside the root, so the containment test passes and the
         // link itself is what gets refused.
         fs::create_directory_symlink(w.ws("app/other"), w.ws("app/dist"));
         return item;
     },
     false, "Refused: target is now a symlink or junction."},
    {"replaced by a link to a folder outside the root",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         w.tree().dir("outside/dist");
         fs::rename(w.ws("app/dist"), w.tree().path("elsewhere"));
         // The resolved path is outside the root here, and that refusal comes before the one for
         // links, which is why the note differs from the row above.
         fs::create_directory_symlink(w.tree().path("outside/dist"), w.ws("app/dist"));
         return item;
     },
     false, "Refused: target is outside the folder that was scanned."},
    {"replaced by a dangling link",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         fs::rename(w.ws("app/dist"), w.tree().path("elsewhere"));
         // Existence is judged through the link, so a link to nothing is reported as a missing
         // path and not as a link.
         fs::create_directory_symlink(w.ws("app/missing"), w.ws("app/dist"));
         return item;
     },
     false, "Path no longer exists."},
    {"folder turned into a file",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         fs::rename(w.ws("app/dist"), w.tree().path("elsewhere"));
         // The path is the same as the scanned one but its kind has changed, so a test for
         // existence alone would let it through.
         w.tree().file_with("ws/app/dist", "now a file");
         return item;
     },
     false, "Refused: target was scanned as a folder but is no longer a folder."},
    {"file turned into a folder",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.tree().file_with("ws/app/mod.pyc", "x"), "python_bytecode");
         fs::rename(w.ws("app/mod.pyc"), w.tree().path("elsewhere.pyc"));
         w.tree().dir("ws/app/mod.pyc");
         return item;
     },
     false, "Refused: target was scanned as a file but is no longer a file."},
    {"build folder given a package.json",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         w.tree().file_with("ws/app/dist/package.json", "{}");
         return item;
     },
     false, "Refused: target itself now looks like a project/repository root."},
    // The catalogue never matches a folder that holds a repository, so a built-in
    // item is refused by the rule test before the marker test is reached.
    {"build folder given a .git folder",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         w.tree().dir("ws/app/dist/.git");
         return item;
     },
     false, "Refused: target no longer matches the cleanup rule that originally flagged it."},
    {"custom target given a .git folder",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         auto item = item_for(w.tree().dir("ws/app/artifacts"), "custom_target:artifacts");
         // A custom target is refused by its project-context rule here, not by the marker test. A
         // Cargo.toml in the same place, in a later row, does reach the marker test.
         w.tree().dir("ws/app/artifacts/.git");
         return item;
     },
     false, "Refused: custom target no longer matches its original project-context rule."},
    {"build folder holding only a .gitignore passes the marker test",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         // The name begins with .git, yet it is neither a repository folder nor a protected child,
         // so names have to be compared whole and not by prefix.
         w.tree().file_with("ws/app/dist/.gitignore", "*");
         return item;
     },
     true, "Validated."},
    {"node_modules holding a package.json is not marker-tested",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         // Contrast with the build folder that was given a package.json: the same file is no
         // obstacle here, because node_modules is not among the rules whose targets are tested for
         // markers.
         w.tree().file_with("ws/app/node_modules/package.json", "{}");
         return item_for(w.ws("app/node_modules"), "node_modules");
     },
     true, "Validated."},
    {"node_modules given a .env file",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         auto item = item_for(w.tree().dir("ws/app/node_modules"), "node_modules");
         // Skipping the marker test does not skip the test for protected children, so node_modules
         // can still be refused.
         w.tree().file_with("ws/app/node_modules/.env", "SECRET=1");
         return item;
     },
     false, "Refused: target contains protected direct children such as .git or .env."},
    {"protected name spelled as the item spells it",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         // Only the path is replaced, and the rule key stays "generic_build". The note must say
         // "Src" with the capital letter, although the name is recognised as protected.
         item.path = path_to_text(w.tree().dir("ws/app/Src"));
         return item;
     },
     false, "Refused: Src is a protected target name."},
    {"build folder whose project lost its marker",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         // The folder itself is untouched. It matched only because package.json lay next to it, so
         // moving that file away is enough to lose the rule.
         fs::rename(w.ws("app/package.json"), w.home() / "package.json");
         return item;
     },
     false, "Refused: target no longer matches the cleanup rule that originally flagged it."},
    {"item recorded under another rule than the catalogue now picks",
     [](CleanupWorkspace& w) {
         auto item = item_for(w.node_project_with_dist("app"), "generic_build");
         // The folder still matches a rule, just not the recorded one. The match must be with the
         // same key, so "generic_build" on disk does not satisfy "python_cache".
         item.rule_key = "python_cache";
         return item;
     },
     false, "Refused: target no longer matches the cleanup rule that originally flagged it."},
    {"custom target still in its project",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         return item_for(w.tree().dir("ws/app/artifacts"), "custom_target:artifacts");
     },
     true, "Validated."},
    {"custom target that lost its project context",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         auto item = item_for(w.tree().dir("ws/app/artifacts"), "custom_target:artifacts");
         // Same change as for the build folder that lost its marker, but a custom target has its
         // own note for a lost context.
         fs::rename(w.ws("app/package.json"), w.home() / "package.json");
         return item;
     },
     false, "Refused: custom target no longer matches its original project-context rule."},
    {"custom target that became a project root",
     [](CleanupWorkspace& w) {
         w.tree().file_with("ws/app/package.json", "{}");
         auto item = item_for(w.tree().dir("ws/app/artifacts"), "custom_target:artifacts");
         w.tree().file_with("ws/app/artifacts/Cargo.toml", "");
         return item;
     },
     false, "Refused: target itself now looks like a project/repository root."},
    {"the scan root itself counts as inside the root",
     [](CleanupWorkspace& w) { return item_for(w.node_project_with_dist("app"), "generic_build"); },
     true, "Validated.", true},
};

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, FirstFailingTestDecidesTheNote) {
    const GateCase& c = GetParam();
    CleanupWorkspace w;
    const CleanupItem item = c.arrange(w);
    // A path counts as lying within itself, so the row that sets root_is_item must pass.
    const fs::path root = c.root_is_item ? path_from_text(item.path) : w.root();
    const OkNote result = validate_cleanup_candidate(item, root);
    EXPECT_EQ(result.ok, c.ok) << result.note;
    EXPECT_EQ(result.note, c.note);
}

INSTANTIATE_TEST_SUITE_P(Cleanup, GateTest, ::testing::ValuesIn(GATE_CASES),
                         [](const ::testing::TestParamInfo<GateCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, so every other character becomes
                             // an underscore: "deleted after the scan" turns into
                             // deleted_after_the_scan. Two row names that differ only in
                             // punctuation would clash.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// A plain TEST does not use the GateTest class above. The parameterised suite is registered as
// Cleanup/GateTest, so the shared name causes no conflict.
TEST(GateTest, ItemOutsideTheScannedFolderIsRefusedAndUnknownRootIsNotTested) {
    CleanupWorkspace w;
    const CleanupItem item = item_for(w.node_project_with_dist("app"), "generic_build");
    const fs::path sibling = w.tree().dir("other-root");
    EXPECT_EQ(validate_cleanup_target(item, sibling).note,
              "Refused: target is outside the folder that was scanned.");
    // Without a root there is nothing to compare against, so the containment test is left out and
    // the other tests still apply.
    EXPECT_EQ(validate_cleanup_target(item, std::nullopt).note, "Validated.");
}

TEST(GateTest, AnInstalledToolPlaceIsRefusedWithItsRule) {
    CleanupWorkspace w;
    ScopedEnv profile("USERPROFILE", path_to_text(w.home()));  // the home folder on Windows
    // Gives node_modules the project context its rule needs, so the refusal comes from where the
    // folder lies and not from a lost rule match.
    w.tree().file_with("home/.cache/JetBrains/WebStorm2024.1/typings/node/package.json", "{}");
    const fs::path modules =
        w.tree().dir("home/.cache/JetBrains/WebStorm2024.1/typings/node/node_modules");
    w.tree().file("home/.cache/JetBrains/WebStorm2024.1/typings/node/node_modules/a.js", 3);
    const CleanupItem item = item_for(modules, "node_modules");
    EXPECT_EQ(validate_cleanup_target(item, w.home()).note,
              "Refused: target is inside an installed tool, IDE or SDK folder (JetBrains IDE "
              "settings, caches, plugins and downloaded JDKs).");
}

TEST(GateTest, NarrowRuleSetRefusesWhatOnlyOtherRulesMatch) {
    CleanupWorkspace w;
    const CleanupItem item = item_for(w.node_project_with_dist("app"), "generic_build");
    // The third argument limits which rules may match. The same untouched item passes when its own
    // rule is in the set and is refused when only another rule is.
    EXPECT_TRUE(validate_cleanup_target(item, w.root(), {"generic_build"}).ok);
    EXPECT_EQ(validate_cleanup_target(item, w.root(), {"node_modules"}).note,
              "Refused: target no longer matches the cleanup rule that originally flagged it.");
}

TEST(GateTest, ValidationNeverChangesTheFileSystem) {
    CleanupWorkspace w;
    const CleanupItem item = item_for(w.node_project_with_dist("app"), "generic_build");
    // Asserts that the item is accepted first, so the file is read back after a validation that
    // went through all its tests, not one that stopped early.
    ASSERT_TRUE(validate_cleanup_candidate(item, w.root()).ok);
    EXPECT_EQ(read_file_bytes(w.ws("app/dist/main.js")), "console.log(1);");
}

TEST(PathWithinRootTest, ComparesResolvedComponents) {
    CleanupWorkspace w;
    w.tree().dir("ws/a/b");
    w.tree().dir("ws-sibling/c");
    // The link lies outside the root and leads into it, so it can be used on either side of the
    // comparison to show that both are resolved first.
    w.tree().symlink(path_to_text(w.ws("a")), "link-to-a");
    // Paths are resolved before they are compared part by part. For example, a/../../ws-sibling
    // starts inside the root but ends beside it, while a/missing/tail counts as inside although it
    // does not exist.
    struct Case {
        fs::path path;
        fs::path root;
        bool inside;
    } cases[] = {
        {w.ws("a/b"), w.root(), true},
        {w.root(), w.root(), true},
        {w.ws("a/../a/b"), w.root(), true},
        {w.ws("a/missing/tail"), w.root(), true},
        {w.tree().path("ws-sibling/c"), w.root(), false},  // shares a text prefix only
        {w.ws("a/../../ws-sibling"), w.root(), false},
        {w.tree().path("link-to-a/b"), w.root(), true},  // a link resolved into the root
        {w.ws("a/b"), w.tree().path("link-to-a"), true},
        {w.tree().path(""), w.root(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_within_root(c.path, c.root), c.inside) << c.path << " in " << c.root;
    }
}

TEST(LongPathBlockTest, OnlyWindowsBlocksAndTheGuidanceIsFixed) {
    CleanupWorkspace w;
    // Each pass adds 20 characters until the path has at least 300, so a start of 60 characters
    // takes 12 passes and ends at exactly 300.
    std::string deep = "ws/app/dist";
    while (path_to_text(w.tree().path(deep)).size() < 300) deep += "/nested_folder_level";
    w.tree().file_with(deep + "/f.txt", "x");
    const std::string reason = windows_recycle_long_path_block_reason(w.ws("app/dist"), true);
    if (is_windows()) {
        EXPECT_EQ(reason.rfind("Refused: Windows long-path safety block. ", 0), 0u) << reason;
        EXPECT_NE(reason.find(long_path_manual_guidance()), std::string::npos);
    } else {
        EXPECT_EQ(reason, "");
    }
    // Passing a root makes no difference to the guidance, so the text can be searched for in any
    // refusal without knowing the target.
    EXPECT_EQ(long_path_manual_guidance(w.root()), long_path_manual_guidance());
    EXPECT_EQ(long_path_manual_guidance().rfind("Manual cleanup guidance: because this target", 0),
              0u);
}

TEST(RevalidateMarkerRulesTest, HoldsTheTwentyOneCatalogueKeys) {
    EXPECT_EQ(REVALIDATE_MARKER_RULES().size(), 21u);
    for (const auto& key : REVALIDATE_MARKER_RULES()) {
        // Every key must exist in the catalogue. A renamed rule would otherwise leave a dead key
        // here, and its targets would no longer be tested for markers.
        EXPECT_NE(find_rule(key), nullptr) << key;
    }
    for (const char* excluded : {"node_modules", "python_venv", "python_cache"}) {
        EXPECT_EQ(REVALIDATE_MARKER_RULES().count(excluded), 0u) << excluded;
    }
}

}  // namespace
}  // namespace clearvane::testing
