/*
 * Builds throwaway folder trees, scans them for cleanup items and checks which items come back, in
 * what order and with what sizes. Most tests call scan_all; found() turns the items into "rule
 * path" strings relative to a given root, while other checks read the item fields directly. A
 * package.json is planted where a folder has to count as a project. The last test measures work
 * instead of results, through two readings of directory_listing_count.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/dir_listing.hpp"
#include "scan_helpers.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::found;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

TEST(ScanWalk, CandidatesAreNotEnteredAndSkippedNamesArePruned) {
    TempTree t;
    t.file_with("app/package.json", "{}");
    t.file("app/node_modules/a/index.js", 100);
    t.file("app/node_modules/b/node_modules/c/index.js", 50);  // inside a candidate
    t.file("app/node_modules/.cache/x", 5);
    t.file_with(".git/package.json", "{}");  // never entered
    // A package.json lies beside this folder, so its absence from the result comes from .git being
    // pruned and not from a missing project marker.
    t.file(".git/node_modules/z.js", 10);
    t.file(".GIT/__pycache__/m.pyc", 10);  // any case
    t.file("lib/__pycache__/m.cpython-311.pyc", 7);
    t.file("__pycache__/root.pyc", 3);  // the root's own children are matched

    const auto items = scan_all(t.root());
    // found() does not keep the scan's order: the 3-byte root __pycache__ stands before the 7-byte
    // one under lib, whereas the items themselves come largest first.
    EXPECT_EQ(found(items, t.root()),
              (std::vector<std::string>{"node_modules app/node_modules", "python_cache __pycache__",
                                        "python_cache lib/__pycache__"}));
    // The largest item leads the list. Its 155 bytes are 100 + 50 + 5, so the nested node_modules
    // and .cache count towards the outer candidate without becoming items of their own.
    const auto& nm = items.front();
    EXPECT_EQ(nm.size_bytes, 155u);
    EXPECT_EQ(nm.file_count, 3u);
    EXPECT_EQ(nm.item_type, ItemKind::folder);
    EXPECT_EQ(nm.id, "node_modules:" + nm.path);
    EXPECT_EQ(nm.category, "Node modules");
    EXPECT_EQ(nm.risk, REVIEW_RISK);
}

TEST(ScanWalk, RootIsNeverACandidate) {
    TempTree t;
    t.file_with("package.json", "{}");
    // The name and the package.json next to it would make this folder a candidate if a walk met it
    // from above; as the starting point it is just searched.
    fs::path root = t.dir("node_modules");
    t.file("node_modules/x/y.js", 4);
    t.file_with("node_modules/package.json", "{}");
    t.file("node_modules/.DS_Store", 2);
    EXPECT_EQ(found(scan_all(root), root), std::vector<std::string>{"os_junk .DS_Store"});
}

TEST(ScanWalk, LargestFirstStableForEqualSizes) {
    TempTree t;
    t.file_with("package.json", "{}");
    // Three equal candidates in one folder keep the walk's (listing) order.
    for (const char* name : {"dist", "build", "coverage"}) t.file(std::string(name) + "/f", 10);
    t.file("out/f", 500);
    const auto items = scan_all(t.root());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, "out");

    // Listing order depends on the file system, so the expected order of the three ties is taken
    // from list_directory at run time and not written down here.
    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(t.root(), listing));
    std::vector<std::string> listing_order;
    for (const auto& e : listing) {
        const std::string n = e.name;
        if (n == "dist" || n == "build" || n == "coverage") listing_order.push_back(n);
    }
    EXPECT_EQ((std::vector<std::string>{items[1].name, items[2].name, items[3].name}),
              listing_order);
}

TEST(ScanWalk, FilesOfAFolderComeAfterItsSubFoldersAndBeforeDeeperOnes) {
    TempTree t;
    t.file_with("package.json", "{}");
    t.file("a.log", 1);       // file of the root
    t.file("logs/x", 1);      // candidate sub-folder of the root
    t.file("deep/b.log", 1);  // file found only after entering "deep"
    std::atomic<bool> cancel{false};
    const auto keys = testing::all_keys();
    const auto items = scan_for_cleanup_items(t.root(), keys, cancel);
    ASSERT_EQ(items.size(), 3u);  // all one byte: walk order survives the sort
    // The root yields logs as a sub-folder candidate, then a.log from its own files; b.log follows
    // once deep is entered.
    EXPECT_EQ(items[0].name, "logs");
    EXPECT_EQ(items[1].name, "a.log");
    EXPECT_EQ(items[2].name, "b.log");
}

TEST(ScanWalk, LinksAreNeitherEnteredSizedNorReported) {
    TempTree t;
    t.file_with("proj/package.json", "{}");
    t.file("real_modules/pkg/index.js", 1000);
    t.symlink(t.path("real_modules").string(), "proj/node_modules");  // link named like a rule
    // Following this link would lead back into proj without end and find dist again under
    // proj/self.
    t.symlink(".", "proj/self");                                      // link to its own folder
    t.symlink("missing-target", "proj/dangling.log");
    t.symlink(t.path("real_modules/pkg/index.js").string(), "proj/linked.pyc");
    t.file("proj/dist/bundle.js", 10);
    t.symlink(t.path("real_modules").string(), "proj/dist/linked_dir");  // inside a candidate
    t.symlink(t.path("real_modules/pkg/index.js").string(), "proj/dist/linked_file");
    ASSERT_EQ(::mkfifo(t.path("proj/dist/pipe").c_str(), 0600), 0);

    const auto items = scan_all(t.root());
    EXPECT_EQ(found(items, t.root()), std::vector<std::string>{"generic_build proj/dist"});
    EXPECT_EQ(items[0].size_bytes, 10u);  // links and the FIFO add nothing
    EXPECT_EQ(items[0].file_count, 1u);
}

TEST(ScanWalk, DeduplicatesByResolvedPathAcrossRootSpellings) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/node_modules/x.js", 3);
    // The same tree reached through a root spelled with "..": still one item each.
    const fs::path odd_root = t.path("p/../p");
    const auto items = scan_all(odd_root);
    ASSERT_EQ(items.size(), 1u);
    // The item path begins with the root as the caller spelled it, not with its resolved form.
    EXPECT_EQ(items[0].path, (odd_root / "node_modules").string());
}

TEST(ScanWalk, DeepTreesDoNotOverflowTheStack) {
    TempTree t;
    fs::path cur = t.root();
    // Each level adds two characters, so the deepest path grows by about 3000 and stays below the
    // 4096-byte path limit of Linux while the temporary root is short.
    for (int i = 0; i < 1500; ++i) {
        cur = cur / "d";
        fs::create_directory(cur);
        // True for i = 99, 199, ... 1499, which gives the 15 items expected below.
        if (i % 100 == 99) {
            fs::create_directory(cur / "__pycache__");
            std::ofstream(cur / "__pycache__" / "m.pyc") << "x";
        }
    }
    const auto items = scan_all(t.root());
    EXPECT_EQ(items.size(), 15u);
}

TEST(ScanWalk, UnreadableFoldersAreSkippedSilently) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/locked/dist/f", 4);
    t.file("p/open/dist/f", 5);
    ASSERT_EQ(::chmod(t.path("p/locked").c_str(), 0), 0);
    // Root ignores permission bits, so run the scan as an unprivileged user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first, since a process that has given up root may no longer change
            // it. Exit codes tell the parent what happened: 3 for privileges not dropped, 2 for an
            // exception, 1 for a wrong scan result. _Exit skips destructors, so the child's copy
            // of the TempTree does not touch the tree the parent still uses.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
            try {
                const auto items = scan_all(t.path("p"));
                const bool ok =
                    items.size() == 1 && items[0].path == t.path("p/open/dist").string();
                const auto locked_root = scan_all(t.path("p/locked"));
                std::_Exit(ok && locked_root.empty() ? 0 : 1);
            } catch (...) {
                std::_Exit(2);
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        const auto items = scan_all(t.path("p"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].path, t.path("p/open/dist").string());
        EXPECT_TRUE(scan_all(t.path("p/locked")).empty());
    }
}

TEST(ScanWalk, NamesThatAreNotUtf8KeepTheirExactBytes) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    const std::string odd = std::string("caf\xe9-") + "dist";  // Latin-1 byte
    t.dir("p");
    fs::create_directory(t.root() / "p" / "dist");
    std::ofstream(t.root() / "p" / "dist" / odd) << "abc";
    std::ofstream(t.root() / "p" / (std::string("\xff\xfe") + ".log")) << "z";
    const auto items = scan_all(t.root());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "dist");
    EXPECT_EQ(items[0].size_bytes, 3u);
    EXPECT_EQ(items[1].name, std::string("\xff\xfe") + ".log");
    // The text form has to convert back to the same bytes, or the file would not be found on disk.
    EXPECT_TRUE(fs::exists(path_from_text(items[1].path)));
}

TEST(ScanWalk, ListsEachFolderABoundedNumberOfTimes) {
    TempTree t;
    // 10,000 folders in projects that give rule tests real work to do.
    for (int p = 0; p < 100; ++p) {
        // Each project holds 109 folders: itself, src0 to src6, 98 m folders, node_modules, x and
        // build. With ws that makes 10,901 for 100 projects.
        const std::string proj = "ws/p" + std::to_string(p);
        t.file_with(proj + "/package.json", "{}");
        for (int d = 0; d < 98; ++d)
            t.dir(proj + "/src" + std::to_string(d % 7) + "/m" + std::to_string(d));
        t.file(proj + "/node_modules/x/i.js", 1);
        t.file(proj + "/src0/build/o", 1);
    }
    std::uint64_t folders = 0;
    for (auto it = fs::recursive_directory_iterator(t.root());
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) ++folders;
    }
    ASSERT_GE(folders, 10000u);
    const auto before = directory_listing_count();
    const auto items = scan_all(t.path("ws"));
    const auto listings = directory_listing_count() - before;
    // Two per project: node_modules and src0/build. The bound below is then 10,901 + 400 = 11,301
    // listings.
    EXPECT_EQ(items.size(), 200u);
    // Each walked folder once, each candidate sized once plus at most one look inside
    // for protected children.
    EXPECT_LE(listings, folders + 2 * items.size())
        << "listings " << listings << " for " << folders << " folders";
}

}  // namespace
}  // namespace clearvane
