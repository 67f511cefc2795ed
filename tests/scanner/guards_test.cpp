#include <gtest/gtest.h>

#include "platform/os.hpp"
#include "scan_helpers.hpp"
#include "scanner/guards.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::TempTree;
namespace fs = std::filesystem;

void expect_refusal(const fs::path& root, ScanRootErrorKind kind, const std::string& message) {
    try {
        validate_scan_root(root);
        ADD_FAILURE() << "accepted " << root;
    } catch (const ScanRootError& e) {
        EXPECT_EQ(e.kind(), kind) << root;
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(ValidateScanRoot, RefusalsInOrder) {
    TempTree t;
    const fs::path file = t.file("f.txt", 1);
    t.dir("real");
    const fs::path link = t.symlink(t.path("real").string(), "link");
    const fs::path steam = t.dir("Games/SteamApps");

    expect_refusal(t.path("missing"), ScanRootErrorKind::not_found,
                   "Path does not exist: " + t.path("missing").string());
    expect_refusal(file, ScanRootErrorKind::not_a_folder, "Path is not a folder: " + file.string());
    expect_refusal(link, ScanRootErrorKind::refused,
                   "Clearvane will not scan a symlink or junction as the root folder.");
    if (!is_windows()) {
        expect_refusal("/", ScanRootErrorKind::refused,
                       "Clearvane will not scan a filesystem root directly. Choose a "
                       "workspace/project folder instead.");
    }
    expect_refusal(
        steam, ScanRootErrorKind::refused,
        "Clearvane will not scan installed game/app/toolchain library folders directly. Choose a "
        "developer workspace/project folder instead.");
    expect_refusal(
        t.dir("x/SteamLibrary/y"), ScanRootErrorKind::refused,
        "Clearvane will not scan installed game/app/toolchain library folders directly. Choose a "
        "developer workspace/project folder instead.");
    // Protected names do not apply to the root.
    EXPECT_NO_THROW(validate_scan_root(t.dir("src")));
}

TEST(PathGuards, InstalledAppPatternsOnEveryPlatform) {
    TempTree t;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"sdk/flutter/packages/flutter_test/lib", true},  // pattern without a closing separator
        {"sdk/flutter/packages/flutterx", true},
        {"sdk/flutter/bin/cache", true},
        {"home/.cargo/registry/src", true},
        {"home/.gradle/caches", true},
        {"lib/steamapps/common", true},
        {"Epic Games", true},
        {"tools/GOG Games/x", true},
        {"code/flutter/packages/other", false},
        {"code/my-steamapps-clone", false},
        {"code/project", false},
    };
    for (const auto& [rel, expected] : cases) {
        EXPECT_EQ(path_is_likely_installed_app_or_game_library(t.path(rel)), expected) << rel;
    }
}

TEST(PathGuards, ProtectedNamesAndChildren) {
    for (const char* name :
         {"src", "SRC", ".git", ".env", ".env.example", ".envrc", "Google Drive", ".vscode"}) {
        EXPECT_TRUE(target_name_is_protected(name)) << name;
    }
    for (const char* name : {"node_modules", "build", "environment", "env"}) {
        EXPECT_FALSE(target_name_is_protected(name)) << name;
    }
    TempTree t;
    t.file("a/.env.example", 1);
    t.dir("b/.Git");
    t.file("c/readme", 1);
    const fs::path file = t.file("d.txt", 1);
    EXPECT_TRUE(has_protected_direct_child(t.path("a")));
    EXPECT_TRUE(has_protected_direct_child(t.path("b")));
    EXPECT_FALSE(has_protected_direct_child(t.path("c")));
    EXPECT_FALSE(has_protected_direct_child(file));
}

TEST(PathGuards, WindowsOnlyGuardsAnswerNoElsewhere) {
    if (is_windows()) GTEST_SKIP() << "covered by the Windows suite";
    TempTree t;
    EXPECT_FALSE(path_is_probably_system(t.dir("Program Files")));
    EXPECT_FALSE(path_is_probably_system(t.dir("deep/windows")));
    EXPECT_FALSE(path_is_likely_appdata_or_installed_app(t.root()));
    EXPECT_TRUE(appdata_prefixes().empty());
    EXPECT_FALSE(is_windows_drive_root("/"));
    EXPECT_TRUE(is_drive_root("/"));
    EXPECT_FALSE(path_is_likely_top_level_installed_app_folder(t.dir("app"), t.root()));
}

TEST(PathGuards, DirectChildOfScanRoot) {
    TempTree t;
    t.dir("a/b");
    EXPECT_TRUE(path_is_direct_child_of_scan_root(t.path("a"), t.root()));
    EXPECT_FALSE(path_is_direct_child_of_scan_root(t.path("a/b"), t.root()));
}

}  // namespace
}  // namespace clearvane
