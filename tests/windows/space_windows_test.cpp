/*
 * Checks the bytes a cleanup scan says each node_modules folder would free when files in it are
 * hard linked elsewhere. Each test builds a temporary tree, scans it under every rule key, and
 * compares the items with allocations read directly from the files. Expected figures come from the
 * disk at run time because allocated size depends on the volume, so fixed numbers serve only as
 * lower bounds. The item figures cover one folder deleted alone, and selection_space covers
 * several deleted together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/rules.hpp"
#include "platform/file_status.hpp"
#include "platform/path_text.hpp"
#include "scanner/walk.hpp"
#include "support/space_fixture.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// The Windows side of the space figures: allocation, file index and link count come from
// the system's file information, not from a POSIX status.
TEST(SpaceWindows, PackageStoreLinksFreeOnlyWhatTheProjectsOwn) {
    TempTree t;
    const auto f = testing::make_store_fixture(t);
    const auto keys = all_rule_keys();
    std::atomic<bool> cancel{false};
    const auto items =
        scan_for_cleanup_items(f.workspace, {keys.begin(), keys.end()}, cancel, nullptr);
    std::map<std::string, CleanupItem> by_path;
    for (const auto& item : items) by_path[item.path] = item;
    // Both lookups must succeed before at() is called, since at() throws on a missing key.
    ASSERT_EQ(by_path.count(path_to_text(f.a_modules)), 1u);
    ASSERT_EQ(by_path.count(path_to_text(f.b_modules)), 1u);
    const CleanupItem& a = by_path.at(path_to_text(f.a_modules));
    const CleanupItem& b = by_path.at(path_to_text(f.b_modules));

    const auto own = read_file_allocation(f.a_modules / "own.bin");
    const auto yaml = read_file_allocation(f.a_modules / ".modules.yaml");
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(yaml.has_value());
    EXPECT_GE(own->bytes, 9000u);
    EXPECT_EQ(own->links, 1u);
    const auto linked = read_file_allocation(f.store / "files" / "3");
    ASSERT_TRUE(linked.has_value());
    // With three links, the data stays on disk until all three names are gone.
    EXPECT_EQ(linked->links, 3u);

    // Folders take no space of their own here: the project's own files are all it frees.
    EXPECT_EQ(a.frees_bytes, own->bytes + yaml->bytes);
    EXPECT_EQ(b.frees_bytes, own->bytes);
    EXPECT_EQ(a.shared_files, f.store_files);
    EXPECT_EQ(b.shared_files, f.store_files);
    // Selecting both projects adds nothing for the store's files, because the selection leaves the
    // store's own names in place.
    EXPECT_EQ(selection_space({&a, &b}).frees_bytes, a.frees_bytes + b.frees_bytes);
    EXPECT_EQ(a.shared_with, path_to_text(f.store));
    EXPECT_EQ(b.shared_with, a.path);
    EXPECT_GT(a.size_bytes, 1'000'000u);
}

TEST(SpaceWindows, CandidatesSharingFilesFreeThemTogether) {
    TempTree t;
    for (const char* p : {"p", "q"}) t.file_with(std::string(p) + "/package.json", "{}");
    const fs::path first = t.file("p/node_modules/f.js", 50000);
    t.dir("q/node_modules");
    // Both names now refer to one file with two links, one in each folder. Deleting either folder
    // alone therefore frees 0 bytes.
    fs::create_hard_link(first, t.path("q/node_modules/f.js"));
    const auto keys = all_rule_keys();
    std::atomic<bool> cancel{false};
    const auto items =
        scan_for_cleanup_items(t.root(), {keys.begin(), keys.end()}, cancel, nullptr);
    ASSERT_EQ(items.size(), 2u);
    const auto allocation = read_file_allocation(first);
    ASSERT_TRUE(allocation.has_value());
    EXPECT_EQ(items[0].frees_bytes, 0u);
    EXPECT_EQ(items[1].frees_bytes, 0u);
    // The selection holds both names, so the allocation counts once, not twice.
    EXPECT_EQ(selection_space({&items[0], &items[1]}).frees_bytes, allocation->bytes);
    EXPECT_GE(allocation->bytes, 50000u);
}

}  // namespace
}  // namespace clearvane
