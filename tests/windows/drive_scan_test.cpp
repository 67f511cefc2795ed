#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/rules.hpp"
#include "host_links.hpp"
#include "platform/path_text.hpp"
#include "scanner/guards.hpp"
#include "scanner/walk.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::set<std::string> all_keys() {
    const auto keys = all_rule_keys();
    return {keys.begin(), keys.end()};
}

struct ScanOutcome {
    std::map<std::string, CleanupItem> items;  // by path text
    std::vector<std::string> skipped_messages;
};

ScanOutcome scan(const fs::path& root) {
    ScanOutcome outcome;
    CancelFlag cancel{false};
    const std::string skip_prefix = "Skipping installed app/data folder: ";
    auto progress = [&](std::uint64_t, const std::string& text) {
        if (text.rfind(skip_prefix, 0) == 0) outcome.skipped_messages.push_back(text);
    };
    for (auto& item : scan_for_cleanup_items(root, all_keys(), cancel, progress)) {
        outcome.items.emplace(item.path, item);
    }
    return outcome;
}

// A drive whose top level mixes installed applications, projects and links.
class WholeDriveScan : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed applications: each holds a cache the scan would otherwise report.
        tree.file("drive/SomeApp/unins000.exe", 10);
        tree.file("drive/SomeApp/__pycache__/a.pyc", 11);
        tree.file("drive/PluginHost/host.exe", 12);
        tree.dir("drive/PluginHost/plugins");
        tree.file("drive/PluginHost/__pycache__/b.pyc", 13);
        tree.dir("drive/DataTool/logs");
        tree.dir("drive/DataTool/cache");
        tree.file("drive/DataTool/__pycache__/c.pyc", 14);
        // Development folders: never taken for applications.
        tree.file("drive/Projects/web/package.json", 2);
        tree.file("drive/Projects/web/node_modules/left-pad/index.js", 100);
        tree.file("drive/Projects/web/unins000.exe", 1);
        tree.dir("drive/repo/.git");
        tree.file("drive/repo/run.exe", 1);
        tree.dir("drive/repo/plugins");
        tree.file("drive/repo/__pycache__/d.pyc", 15);
        tree.file("drive/tool/package.json", 2);
        tree.dir("drive/tool/logs");
        tree.dir("drive/tool/cache");
        tree.file("drive/tool/__pycache__/e.pyc", 16);

        // Links: a folder outside the drive full of candidates, reached only through links.
        tree.file("elsewhere/app/package.json", 2);
        tree.file("elsewhere/app/node_modules/x/index.js", 5000);
        tree.file("elsewhere/__pycache__/f.pyc", 17);
        tree.file("drive/Projects/web2/package.json", 2);
        link("elsewhere", "drive/linked");
        link("elsewhere/app/node_modules", "drive/Projects/web2/node_modules");
        // A link inside a candidate folder must not add to its size.
        link("elsewhere/app/node_modules", "drive/Projects/web/node_modules/linked-pkg");
    }

    void link(const std::string& target, const std::string& at) {
        links.push_back(std::make_unique<testing::HostSymlink>(tree.path(target), tree.path(at)));
        ASSERT_TRUE(links.back()->ok()) << at;
    }

    TempTree tree;
    // Removed before the tree.
    std::vector<std::unique_ptr<testing::HostSymlink>> links;
};

TEST_F(WholeDriveScan, SkipsInstalledAppsAndScansProjectsOnAMappedDrive) {
    testing::DriveMapping drive(L'Q', tree.path("drive"));
    ASSERT_TRUE(drive.ok());
    const fs::path root = drive.root();
    ASSERT_TRUE(is_windows_drive_root(root));

    const ScanOutcome outcome = scan(root);
    std::vector<std::string> paths;
    for (const auto& [path, item] : outcome.items) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "Q:\\Projects\\web\\node_modules", "Q:\\repo\\__pycache__",
                         "Q:\\tool\\__pycache__",
                         "Q:\\tool\\logs",  // a project's log folder, next to its package.json
                     }));
    // Only the package's own file counts; the linked package is neither entered nor sized.
    const auto& node_modules = outcome.items.at("Q:\\Projects\\web\\node_modules");
    EXPECT_EQ(node_modules.size_bytes, 100u);
    EXPECT_EQ(node_modules.file_count, 1u);
    EXPECT_EQ(node_modules.id, "node_modules:Q:\\Projects\\web\\node_modules");
}

TEST_F(WholeDriveScan, TopLevelHeuristicDecisions) {
    // An installed application's folder under an ordinary root never counts. The root is a
    // folder no drive letter points at: Wine names a mapped folder by its drive's root, and
    // it notices a mapping coming or going only some time later.
    tree.file("plain/SomeApp/unins000.exe", 10);
    tree.dir("plain/SomeApp/logs");
    ASSERT_FALSE(is_windows_drive_root(tree.path("plain")));
    EXPECT_FALSE(path_is_likely_top_level_installed_app_folder(tree.path("plain/SomeApp"),
                                                               tree.path("plain")));

    testing::DriveMapping drive(L'Q', tree.path("drive"));
    ASSERT_TRUE(drive.ok());
    const fs::path root = drive.root();
    struct Case {
        const wchar_t* name;
        bool installed_app;
    };
    const Case cases[] = {
        {L"SomeApp", true}, {L"PluginHost", true}, {L"DataTool", true}, {L"Projects", false},
        {L"repo", false},   {L"tool", false},      {L"linked", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_likely_top_level_installed_app_folder(root / c.name, root),
                  c.installed_app)
            << path_to_text(fs::path(c.name));
    }
    // Deeper folders never count, whatever they hold.
    EXPECT_FALSE(path_is_likely_top_level_installed_app_folder(root / L"Projects" / L"web", root));
}

TEST_F(WholeDriveScan, LogsAndCacheCountOnlyWithoutMarkersInTheDriveRoot) {
    tree.file("drive/package.json", 2);
    testing::DriveMapping drive(L'Q', tree.path("drive"));
    ASSERT_TRUE(drive.ok());
    // The drive root is now a project: logs plus cache no longer mark an application.
    EXPECT_FALSE(
        path_is_likely_top_level_installed_app_folder(drive.root() / L"DataTool", drive.root()));
    EXPECT_TRUE(
        path_is_likely_top_level_installed_app_folder(drive.root() / L"SomeApp", drive.root()));
}

TEST_F(WholeDriveScan, AnOrdinaryRootScansTheSameFoldersAndNeverFollowsLinks) {
    const ScanOutcome outcome = scan(tree.path("drive"));
    const std::string base = path_to_text(tree.path("drive"));
    std::set<std::string> paths;
    for (const auto& [path, item] : outcome.items) paths.insert(path.substr(base.size()));
    EXPECT_EQ(paths, (std::set<std::string>{
                         "\\DataTool\\__pycache__",
                         "\\PluginHost\\__pycache__",
                         "\\Projects\\web\\node_modules",
                         "\\SomeApp\\__pycache__",
                         "\\repo\\__pycache__",
                         "\\tool\\__pycache__",
                         "\\tool\\logs",
                     }));
    EXPECT_TRUE(outcome.skipped_messages.empty());
}

}  // namespace
}  // namespace clearvane
