/*
 * Takes the scan to the limits of the system: paths too long for one call, file sizes whose sum
 * overflows 64 bits, and folders that may not be opened. The trees are built with POSIX calls, and
 * a ScanStats handed in through ScanOptions tells how many folders could not be read. Deep or
 * hand-made trees are removed before the assertions on the scan result, because a failing ASSERT
 * returns at once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "scan_helpers.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace clearvane {
namespace {

using testing::scan_all;
using testing::run_unprivileged;
using testing::TempTree;
namespace fs = std::filesystem;

// Builds `levels` nested folders named "d" below `base` (through descriptors, as
// the path soon exceeds what one system call takes) and puts a file of `bytes`
// bytes named `leaf` at the bottom.
void make_deep_chain(const fs::path& base, int levels, const std::string& leaf, int bytes) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        // The child is opened relative to its parent and the parent is closed right after, so no
        // long path is needed and the loop holds at most two descriptors, however many levels
        // there are.
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    // A short write fails here too, so the file has exactly the size the tests add up.
    ASSERT_EQ(::write(file, std::string(static_cast<std::size_t>(bytes), 'x').data(),
                      static_cast<std::size_t>(bytes)),
              bytes);
    ::close(file);
    ::close(fd);
}

// rm copes with any depth; the temp folder's own clean-up does not.
void remove_deep(const fs::path& path) {
    const std::string command = "rm -rf '" + path.string() + "'";
    // The result is 0 only when the shell ran and rm succeeded.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ScanLimits, ContentBeyondThePathLengthLimitIsWalkedAndSized) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/node_modules/top.js", 5);
    // Each level adds the two characters "/d", so 5000 levels make about 10000, well past the 4096
    // of PATH_MAX on Linux.
    make_deep_chain(t.path("p/node_modules"), 5000, "deep.js", 7);
    // Outside any candidate: the walk itself must reach the bottom.
    t.dir("q");
    make_deep_chain(t.path("q"), 3000, "package.json", 2);
    // Climbs down once more, step by step, to put a node_modules beside the package.json at the
    // bottom.
    int fd = ::open(t.path("q").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 3000 && fd >= 0; ++i) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "node_modules", 0755), 0);
    const int file = ::openat(fd, "node_modules/x.js", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "abc", 3), 3);
    ::close(file);
    ::close(fd);

    ScanStats stats;
    ScanOptions options;
    options.stats = &stats;
    const auto items = scan_all(t.root(), options);
    // Done before the first assertion on the items, as the temp folder's own clean-up could not
    // remove these chains.
    remove_deep(t.path("p"));
    remove_deep(t.path("q"));

    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, t.path("p/node_modules").string());
    // The 5 bytes of top.js plus the 7 of deep.js at the bottom of the chain.
    EXPECT_EQ(items[0].size_bytes, 12u);
    EXPECT_EQ(items[0].file_count, 2u);
    EXPECT_TRUE(items[0].long_path_warning);
    EXPECT_GT(items[0].longest_path_chars, static_cast<std::uint64_t>(PATH_MAX));
    const std::string deep_suffix = "/d/node_modules";
    // Also protects the substr below, whose start would wrap around for a path shorter than the
    // suffix.
    ASSERT_GT(items[1].path.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(items[1].path.substr(items[1].path.size() - deep_suffix.size()), deep_suffix);
    EXPECT_EQ(items[1].size_bytes, 3u);
    EXPECT_GT(items[1].modified_ts, 0.0);
    // Depth alone does not make a folder count as unreadable.
    EXPECT_EQ(stats.unreadable_folders, 0u);
}

TEST(ScanLimits, ByteTotalsSaturateInsteadOfWrapping) {
    // tmpfs takes sparse files of the largest size a file can have.
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/dev/shm/clearvane-sat-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "p" / "node_modules");
    { std::ofstream(root / "p" / "package.json") << "{}"; }
    // The first two sizes add up to 2^64-2, which still fits. Another 3 bytes make 2^64+1, which
    // would wrap to 1; the total has to stop at UINT64_MAX instead.
    const std::pair<const char*, std::int64_t> files[] = {
        {"a.bin", INT64_MAX}, {"b.bin", INT64_MAX}, {"c.bin", 3}};
    bool sparse_ok = true;
    for (const auto& [name, size] : files) {
        const fs::path f = root / "p" / "node_modules" / name;
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0644);
        // ftruncate sets the length without storing data. After the first refusal the remaining
        // files are no longer stretched.
        sparse_ok = sparse_ok && fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0) ::close(fd);
    }
    std::vector<CleanupItem> items;
    if (sparse_ok) items = scan_all(root);
    // Comes before the skip and the assertions, since each of them can leave the test.
    fs::remove_all(root);
    if (!sparse_ok) GTEST_SKIP() << "this /dev/shm refuses files of 2^63-1 bytes";
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].size_bytes, UINT64_MAX);
    EXPECT_EQ(items[0].file_count, 3u);
}


TEST(ScanLimits, UnreadableFoldersAreCountedInTheWalkAndWhileSizing) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/locked/dist/f", 4);
    t.file("p/other/locked2/x", 1);
    t.file("p/node_modules/ok.js", 3);
    t.file("p/node_modules/shut/y.js", 9);
    for (const char* folder : {"p/locked", "p/other/locked2", "p/node_modules/shut"})
        ASSERT_EQ(::chmod(t.path(folder).c_str(), 0), 0);
    // Root can read folders whatever their mode, so the scan runs without privileges. The lambda
    // reports through its return value: 0 for success, otherwise the number of the check that
    // failed.
    const int status = run_unprivileged(t, [&] {
        ScanStats stats;
        ScanOptions options;
        options.stats = &stats;
        const auto items = scan_all(t.path("p"), options);
        // The 9 bytes in shut cannot be seen, so node_modules counts only the 3 of ok.js, and the
        // dist inside locked is not found.
        if (items.size() != 1 || items[0].size_bytes != 3) return 1;
        // locked and locked2 are met during the walk and shut while sizing, which makes 3.
        if (stats.unreadable_folders != 3 || stats.root_unreadable) return 2;
        // Fresh counters, so the second scan is judged apart from the first.
        ScanStats root_stats;
        options.stats = &root_stats;
        if (!scan_all(t.path("p/locked"), options).empty()) return 3;
        // An unreadable root gives an empty result, sets its own flag and is counted once.
        return root_stats.root_unreadable && root_stats.unreadable_folders == 1 ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace clearvane
