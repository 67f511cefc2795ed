#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>

#include "scan_helpers.hpp"
#include "support/space_fixture.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::du_bytes;
using testing::item_at;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

std::uint64_t frees_together(const std::vector<const CleanupItem*>& items) {
    return selection_space(items).frees_bytes;
}

// In memory folders take no blocks; on the disk they do: both must agree with du.
const TempTree::Backing BACKINGS[] = {TempTree::Backing::memory, TempTree::Backing::disk};

TEST(SpaceFreed, PackageStoreLinksLeaveOnlyTheStoreIndependentPartToFree) {
    for (const auto backing : BACKINGS) {
        TempTree t(backing);
        const auto f = testing::make_store_fixture(t);
        const auto items = scan_all(f.workspace);
        ASSERT_EQ(items.size(), 2u);
        const CleanupItem& a = item_at(items, f.a_modules);
        const CleanupItem& b = item_at(items, f.b_modules);

        // du counts each file where it first meets it: after the store, only what a
        // project's folder adds, which is what moving it gives back.
        const auto after_store = du_bytes({f.store, f.a_modules, f.b_modules});
        ASSERT_EQ(after_store.size(), 3u);
        EXPECT_EQ(a.frees_bytes, after_store[1]);
        EXPECT_EQ(b.frees_bytes, after_store[2]);
        EXPECT_EQ(frees_together({&a, &b}), after_store[1] + after_store[2]);
        EXPECT_EQ(du_bytes({f.store, f.b_modules})[1], b.frees_bytes);

        // Close to nothing of what the sizes promise.
        EXPECT_GT(a.size_bytes, 1'000'000u);
        EXPECT_LT(a.frees_bytes * 10, a.size_bytes);
        EXPECT_TRUE(a.space_counted);
        EXPECT_EQ(a.shared_files, f.store_files);
        EXPECT_EQ(b.shared_files, f.store_files);
        // The store keeps a link of every file, so no selection can free them.
        EXPECT_FALSE(a.shared_in_scan);
        EXPECT_FALSE(b.shared_in_scan);
        EXPECT_TRUE(selection_space({&a, &b}).kept_elsewhere);
        // Where the other links are: the store pnpm recorded, else another candidate.
        EXPECT_EQ(a.shared_with, f.store.string());
        EXPECT_EQ(b.shared_with, a.path);
    }
}

TEST(SpaceFreed, CandidatesSharingFilesFreeThemOnlyTogether) {
    for (const auto backing : BACKINGS) {
        TempTree t(backing);
        for (const char* p : {"p", "q"}) t.file_with(std::string(p) + "/package.json", "{}");
        for (int i = 0; i < 5; ++i) {
            const std::string name = "/node_modules/m/f" + std::to_string(i);
            const fs::path first = t.file("p" + name, 3000 + i);
            t.dir("q/node_modules/m");
            fs::create_hard_link(first, t.path("q" + name));
        }
        t.file("q/node_modules/own", 100);
        const auto items = scan_all(t.root());
        ASSERT_EQ(items.size(), 2u);
        const CleanupItem& p = item_at(items, t.path("p/node_modules"));
        const CleanupItem& q = item_at(items, t.path("q/node_modules"));

        const auto p_after_q = du_bytes({t.path("q/node_modules"), t.path("p/node_modules")});
        const auto q_after_p = du_bytes({t.path("p/node_modules"), t.path("q/node_modules")});
        EXPECT_EQ(p.frees_bytes, p_after_q[1]);
        EXPECT_EQ(q.frees_bytes, q_after_p[1]);
        // Both together hold every link: the shared files come back, counted once.
        EXPECT_EQ(frees_together({&p, &q}), q_after_p[0] + q_after_p[1]);
        EXPECT_FALSE(selection_space({&p, &q}).kept_elsewhere);
        EXPECT_TRUE(selection_space({&p}).kept_elsewhere);
        EXPECT_EQ(frees_together({&q}), q.frees_bytes);

        // du -l counts every link: what a tool without link accounting would promise.
        std::uint64_t shared_bytes = 0;
        ASSERT_TRUE(p.shared_in_scan);
        EXPECT_EQ(p.shared_in_scan->size(), 5u);
        for (const SharedFile& file : *p.shared_in_scan) shared_bytes += file.bytes;
        EXPECT_EQ(p.frees_bytes + shared_bytes, du_bytes({t.path("p/node_modules")}, true)[0]);
        EXPECT_EQ(p.shared_files, 5u);
        EXPECT_EQ(p.shared_with, q.path);
    }
}

TEST(SpaceFreed, LinksInsideOneCandidateAndSparseFilesCountWhatTheDiskHolds) {
    for (const auto backing : BACKINGS) {
        TempTree t(backing);
        t.file_with("r/Cargo.toml", "[package]");
        // Cargo links each output into deps/ and beside it.
        const fs::path dep = t.file("r/target/debug/deps/app-1f2e", 20000);
        fs::create_hard_link(dep, t.path("r/target/debug/app"));
        // 8 MiB with one written block.
        const fs::path sparse = t.path("r/target/debug/sparse.bin");
        { std::ofstream(sparse).put('x'); }
        fs::resize_file(sparse, 8u << 20);
        const auto items = scan_all(t.root());
        ASSERT_EQ(items.size(), 1u);
        const CleanupItem& target = items[0];
        EXPECT_EQ(target.size_bytes, 2u * 20000u + (8u << 20));
        EXPECT_EQ(target.frees_bytes, du_bytes({t.path("r/target")})[0]);
        EXPECT_LT(target.frees_bytes, 1u << 20);
        EXPECT_EQ(target.shared_files, 0u);
        EXPECT_FALSE(target.shared_in_scan);
        // du -l counts the second link again; the candidate frees its blocks once.
        struct stat sb {};
        ASSERT_EQ(::stat(dep.c_str(), &sb), 0);
        EXPECT_EQ(du_bytes({t.path("r/target")}, true)[0],
                  target.frees_bytes + static_cast<std::uint64_t>(sb.st_blocks) * 512);
    }
}

TEST(SpaceFreed, FileCandidatesAndScansWithoutTheFigures) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    const fs::path junk = t.file("p/.DS_Store", 5000);
    fs::create_hard_link(junk, t.path("elsewhere-copy"));
    const fs::path log = t.file("p/x.tsbuildinfo", 7000);
    auto items = scan_all(t.path("p"));
    ASSERT_EQ(items.size(), 2u);
    struct stat sb {};
    ASSERT_EQ(::stat(log.c_str(), &sb), 0);
    EXPECT_EQ(item_at(items, log).frees_bytes, static_cast<std::uint64_t>(sb.st_blocks) * 512);
    EXPECT_EQ(item_at(items, junk).frees_bytes, 0u);
    EXPECT_EQ(item_at(items, junk).shared_files, 1u);

    ScanOptions plain;
    plain.space_and_activity = false;
    items = scan_all(t.path("p"), plain);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_FALSE(item.space_counted);
        EXPECT_EQ(item.frees_bytes, 0u);
        EXPECT_EQ(item.project_idle_days, -1);
        EXPECT_EQ(item.project_last_change, 0.0);
    }
}

}  // namespace
}  // namespace clearvane
