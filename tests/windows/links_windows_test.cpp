/*
 * Checks that a symbolic link to a folder is recognised as a link by the path test, by the status
 * calls and by a directory listing, and that sizing and scanning stay out of it. The sizes in the
 * trees are chosen so that following a link would change the totals. Links are declared after the
 * tree they lie in, because C++ destroys locals in reverse order and the links must be gone before
 * the tree is removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_links.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/path_text.hpp"
#include "scanner/walk.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// The pointer refers into `listing`, so it holds only while that vector lives unchanged. Names are
// compared exactly, case included, and a name that is not found gives null, which the caller
// asserts against before using the entry.
const DirEntry* find_entry(const std::vector<DirEntry>& listing, const std::wstring& name) {
    for (const auto& entry : listing) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Under Wine a host symbolic link to a folder shows as a directory reparse point
// whose tag cannot be read (0); on Windows it carries the symbolic-link tag.
TEST(WindowsLinks, FolderLinkIsALinkToEveryTest) {
    TempTree tree;
    tree.file("target/inner/data.bin", 64);
    const fs::path link = tree.path("link");
    testing::HostSymlink made(tree.path("target"), link);
    ASSERT_TRUE(made.ok());

    EXPECT_TRUE(is_symlink_or_junction(link));
    EXPECT_FALSE(is_symlink_or_junction(tree.path("target")));
    // A path below the link is an ordinary folder of the target's.
    EXPECT_FALSE(is_symlink_or_junction(link / L"inner"));

    const auto status = safe_lstat(link);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->type, EntryType::symlink);
    EXPECT_TRUE(status->reparse_point);
    EXPECT_TRUE(reparse_tag_counts_as_link(status->reparse_point, status->reparse_tag));
    if (testing::running_under_wine()) {
        EXPECT_EQ(status->reparse_tag, 0u);
    }

    // Following the link finds the folder it points at.
    const auto followed = safe_stat(link);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->type, EntryType::directory);
    EXPECT_FALSE(followed->reparse_point);

    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(tree.root(), listing));
    const DirEntry* entry = find_entry(listing, L"link");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->is_link);
    EXPECT_TRUE(entry->link_to_directory);
    EXPECT_TRUE(scandir_entry_is_symlink_or_junction(*entry));
    const DirEntry* plain = find_entry(listing, L"target");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->is_link);
    EXPECT_EQ(plain->type, EntryType::directory);
    EXPECT_FALSE(scandir_entry_is_symlink_or_junction(*plain));
}

TEST(WindowsLinks, OrdinaryAndMissingPathsAreNoLinks) {
    TempTree tree;
    // A path that does not exist must give false, both when only its last part is absent and when
    // its parent is absent too.
    const fs::path cases[] = {
        tree.dir("folder"),         tree.file("file.txt", 3), tree.path("missing"),
        tree.path("missing/below"), fs::path(L"C:\\"),        fs::path(L"C:\\windows"),
    };
    for (const auto& path : cases) {
        EXPECT_FALSE(is_symlink_or_junction(path)) << path_to_text(path);
    }
}

TEST(WindowsLinks, SizingNeverCountsWhatALinkPointsAt) {
    TempTree tree;
    tree.file("big/blob.bin", 4096);
    tree.file("candidate/own.bin", 10);
    tree.file("candidate/sub/own2.bin", 20);
    testing::HostSymlink link(tree.path("big"), tree.path("candidate/sub/big-link"));
    ASSERT_TRUE(link.ok());

    // 10 + 20 = 30 bytes in two files. Following big-link would add the 4096-byte blob and a third
    // file.
    const DirectoryMetrics metrics = directory_metrics(tree.path("candidate"));
    EXPECT_EQ(metrics.total_bytes, 30u);
    EXPECT_EQ(metrics.file_count, 2u);
}

TEST(WindowsLinks, ScanNeitherEntersNorReportsLinks) {
    TempTree tree;
    tree.file("outside/app/package.json", 2);
    tree.file("outside/app/node_modules/pkg/index.js", 500);
    tree.file("work/app/package.json", 2);
    tree.file("work/app/node_modules/pkg/index.js", 50);
    tree.file("work/app2/package.json", 2);
    testing::HostSymlink app_link(tree.path("outside/app"), tree.path("work/linked-app"));
    testing::HostSymlink modules_link(tree.path("outside/app/node_modules"),
                                      tree.path("work/app2/node_modules"));
    ASSERT_TRUE(app_link.ok() && modules_link.ok());

    CancelFlag cancel{false};
    // Three node_modules folders can be reached by name below work, but only the one in work/app
    // lies there without a link: linked-app leads to the 500-byte copy outside, and app2's
    // node_modules is itself a link. A single item of 50 bytes shows that both were left out.
    const auto items = scan_for_cleanup_items(tree.path("work"), {"node_modules"}, cancel);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, path_to_text(tree.path("work\\app\\node_modules")));
    EXPECT_EQ(items[0].size_bytes, 50u);
}

}  // namespace
}  // namespace clearvane
