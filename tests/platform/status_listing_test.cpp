/*
 * Checks the size, type, time and allocation read for files, and that a folder listing agrees with
 * a query on a single path. The tests plant known values first, with set_mtime fixing the times,
 * then read them back through safe_lstat and safe_stat, through a listing, or through
 * read_file_allocation. Times are kept as whole seconds plus nanoseconds, so they can be compared
 * exactly.
 */
#include "platform/file_status.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dir_listing.hpp"
#include "platform/path_text.hpp"
#include "support/temp_tree.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Sets a file's modification time to sec + nsec (nsec a multiple of 100, which both
// systems can store).
void set_mtime(const fs::path& path, std::int64_t sec, std::int64_t nsec) {
#ifdef _WIN32
    // Windows counts file times in 100-nanosecond ticks from 1601, so a second is 10,000,000 ticks
    // and the constant shifts the start to 1970. Before that shift, 1 s and 500 ns come to
    // 10,000,005 ticks. FILETIME then takes the low 32 bits first and the high 32 second.
    const std::int64_t ticks = (sec * 10000000 + nsec / 100) + 116444736000000000LL;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS, and this helper is
    // used on folders too.
    HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A failed ASSERT returns from this helper only; the failure is recorded, but the calling test
    // goes on.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
#else
    // The pair is access time, then modification time, both set alike. The flag makes the call
    // change a link itself, not its target.
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
#endif
}

TEST(FileStatus, SizeTypeAndModificationTime) {
    TempTree tree;
    const fs::path file = tree.file("data.bin", 4321);
    const fs::path folder = tree.dir("folder");
    struct Case {
        std::int64_t sec;
        std::int64_t nsec;
    };
    // A whole second, half a second, and a single 100-nanosecond step.
    const Case times[] = {{1700000000, 0}, {1234567890, 500000000}, {86400, 100}};
    for (const auto& t : times) {
        set_mtime(file, t.sec, t.nsec);
        // The file is not a link, so both calls have to give the same answer.
        for (const auto& status : {safe_lstat(file), safe_stat(file)}) {
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(status->type, EntryType::regular);
            EXPECT_EQ(status->size, 4321u);
            EXPECT_EQ(status->mtime_sec, t.sec);
            EXPECT_EQ(status->mtime_nsec, t.nsec);
            EXPECT_FALSE(status->reparse_point);
        }
    }
    // A quarter of a second is exact in binary, so the double 1700000000.25 can be expected
    // without rounding.
    set_mtime(file, 1700000000, 250000000);
    EXPECT_DOUBLE_EQ(mtime_seconds(*safe_lstat(file)), 1700000000.25);

    const auto dir_status = safe_lstat(folder);
    ASSERT_TRUE(dir_status.has_value());
    EXPECT_EQ(dir_status->type, EntryType::directory);
    EXPECT_FALSE(safe_lstat(tree.path("missing")).has_value());
    // Here the parent is missing as well, and the result is still an empty value rather than an
    // error.
    EXPECT_FALSE(safe_stat(tree.path("missing/below")).has_value());
}

TEST(FileStatus, ListingCarriesTheSameStatusAsTheFile) {
    TempTree tree;
    const fs::path file = tree.file("one.txt", 99);
    set_mtime(file, 1600000000, 700000000);
    tree.dir("sub");
    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(tree.root(), listing, ListingDetail::file_status));
    ASSERT_EQ(listing.size(), 2u);
    // Guards against a loop that skips every entry and so passes without checking anything.
    bool saw_file = false;
    for (const auto& entry : listing) {
        if (entry.type != EntryType::regular) continue;
        saw_file = true;
        EXPECT_EQ(path_to_text(fs::path(entry.name)), "one.txt");
        EXPECT_TRUE(entry.has_status);
        EXPECT_EQ(entry.size, 99u);
        EXPECT_EQ(entry.mtime_sec, 1600000000);
        EXPECT_EQ(entry.mtime_nsec, 700000000);
    }
    EXPECT_TRUE(saw_file);
}

TEST(FileStatus, AllocationNamesTheFileBehindEveryHardLink) {
    TempTree tree;
    const fs::path first = tree.file("dir/first.bin", 10000);
    fs::create_hard_link(first, tree.path("dir/second.bin"));
    tree.file("dir/alone.bin", 10);
#ifndef _WIN32
    tree.symlink("first.bin", "dir/link");
#endif
    // Set only after the entries are made, because each new name in a folder changes the folder's
    // own modification time.
    set_mtime(tree.path("dir"), 1650000000, 0);
    std::vector<DirEntry> listing;
    FileStatus folder;
    // One call gives the entries and, through the last argument, the status of the folder itself.
    ASSERT_TRUE(list_directory_in(nullptr, {}, tree.path("dir"), listing, ListingDetail::allocation,
                                  nullptr, nullptr, &folder));
    EXPECT_EQ(folder.type, EntryType::directory);
    EXPECT_EQ(folder.mtime_sec, 1650000000);
    std::map<std::string, FileAllocation> by_name;
    for (const auto& e : listing) by_name[path_to_text(fs::path(e.name))] = e.allocation;
    const FileAllocation a = by_name.at("first.bin");
    const FileAllocation b = by_name.at("second.bin");
    const FileAllocation alone = by_name.at("alone.bin");
    EXPECT_EQ(a.links, 2u);
    EXPECT_EQ(b.links, 2u);
    EXPECT_EQ(alone.links, 1u);
    // Device and inode together identify a file; an inode number alone is unique only within its
    // volume.
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.device, b.device);
    EXPECT_NE(a.inode, alone.inode);
    // Disk space is usually handed out in whole blocks, so the test asks for at least 10,000 bytes
    // and not an exact figure.
    EXPECT_GE(a.bytes, 10000u);
    EXPECT_EQ(a.bytes, b.bytes);
    // The same answer for one path alone.
    const auto single = read_file_allocation(tree.path("dir/second.bin"));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->inode, a.inode);
    EXPECT_EQ(single->links, 2u);
    EXPECT_EQ(single->bytes, a.bytes);
    EXPECT_FALSE(read_file_allocation(tree.path("dir/missing")).has_value());
#ifndef _WIN32
    // A link is its own small file, not the one it points to.
    const FileAllocation link = by_name.at("link");
    EXPECT_EQ(link.links, 1u);
    EXPECT_NE(link.inode, a.inode);
    EXPECT_NE(volume_id(tree.path("dir")), 0u);
    // The volume id and the device in a listing must be the same number, so one can be compared
    // with the other.
    EXPECT_EQ(volume_id(tree.path("dir")), a.device);
#endif
}

}  // namespace
}  // namespace clearvane
