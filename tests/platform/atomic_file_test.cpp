/*
 * Checks that a file is replaced whole or not at all. Each test sets up a TempTree, writes through
 * AtomicFile or write_file_atomic, then reads the target and its neighbours back. With AtomicFile
 * the data goes by write() into a temporary file beside the target, and commit() renames that over
 * it; until then the target keeps its old bytes. An object destroyed without a commit takes its
 * temporary file with it.
 */
#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file_bytes;
using testing::TempTree;

// Two windows saving the same file at once each write their own temporary file; the later
// rename wins whole, and neither leaves anything behind.
TEST(AtomicFile, TwoWritersOfOneTargetNeverShareATemporaryFile) {
    TempTree tree;
    const fs::path target = tree.file_with("data/settings.json", "old");
    AtomicFile first(target);
    AtomicFile second(target);
    EXPECT_NE(first.temporary_path(), second.temporary_path());
    // Sharing the target's folder keeps the commit a rename within one directory; a rename between
    // file systems would fail instead of replacing the file.
    EXPECT_EQ(first.temporary_path().parent_path(), target.parent_path());
    first.write("first, a long document");
    second.write("second");
    EXPECT_EQ(read_file_bytes(target), "old") << "untouched until a commit";
    first.commit();
    EXPECT_EQ(read_file_bytes(target), "first, a long document");
    second.commit();
    EXPECT_EQ(read_file_bytes(target), "second");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicFile, AnAbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
    TempTree tree;
    const fs::path target = tree.file_with("data/report.csv", "old");
    {
        // The scope closes without commit(), so the destructor has to do the cleanup that the
        // checks below look for.
        AtomicFile file(target);
        file.write(std::string(600 * 1024, 'x'));  // past the write buffer: bytes on disk
        EXPECT_TRUE(fs::exists(file.temporary_path()));
    }
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"report.csv"});
}

TEST(AtomicFile, AFailingRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    TempTree tree;
    const fs::path target = tree.file_with("data/report.csv", "old");
    AtomicFile file(target);
    file.write("new");
    // commit() accepts the rename step as a callable, so a failure can be forced without a really
    // locked file. The lambda throws before anything moves, and the exception has to reach the
    // caller.
    EXPECT_THROW(file.commit([](const fs::path& from, const fs::path&) {
        throw fs::filesystem_error("locked", from,
                                   std::make_error_code(std::errc::permission_denied));
    }),
                 fs::filesystem_error);
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_TRUE(fs::exists(file.temporary_path())) << "until the object goes away";
}

#ifndef _WIN32
// Whatever stands at the name an earlier version used for its temporary file (here a link
// to a file elsewhere) is neither written through nor replaced.
TEST(AtomicFile, ALinkAtTheOldTemporaryNameIsNeverWrittenThrough) {
    TempTree tree;
    const fs::path victim = tree.file_with("elsewhere/victim.txt", "keep me");
    const fs::path target = tree.path("data/settings.json");
    tree.symlink(victim.string(), "data/settings.json.tmp");
    write_file_atomic(target, "{}");
    EXPECT_EQ(read_file_bytes(target), "{}");
    EXPECT_EQ(read_file_bytes(victim), "keep me");
    // A write that replaced the link would leave the victim intact too, so only this check would
    // notice it.
    EXPECT_TRUE(fs::is_symlink(tree.path("data/settings.json.tmp")));
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissionBits) {
    TempTree tree;
    const fs::path target = tree.file_with("data/settings.json", "{}");
    // Mode 0600 is narrower than a new file usually gets, so bits lost in the replacement would
    // show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    write_file_atomic(target, "{\"a\": 1}");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

}  // namespace
}  // namespace clearvane
