// The Recycle Bin side of a restore, as far as Wine's shell goes: listing the bin's
// entries through its shell folder and putting one back with the shell's own verb.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "platform/recycle_bin_items.hpp"
#include "restore/restore.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Wine asks before a move without FOF_NOCONFIRMATION and, with no display, aborts.
bool recycle_quietly(const fs::path& path) {
    std::wstring list = path.wstring();
    list.push_back(L'\0');
    list.push_back(L'\0');
    SHFILEOPSTRUCTW request{};
    request.wFunc = FO_DELETE;
    request.pFrom = list.c_str();
    request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return SHFileOperationW(&request) == 0 && !request.fAnyOperationsAborted;
}

// Wine lists its bin (the host's Trash) with each entry's origin, and runs the entry's
// restore command when it is chosen from the entry's menu (it ignores a verb given by name).
TEST(WindowsRestore, RecycledFileIsListedWithItsOriginAndComesBack) {
    const RecycleBinListing before = list_recycle_bin_items();
    ASSERT_TRUE(before.ok) << before.error_text;

    TempTree tree;
    // A name of its own: Wine's bin is the host's Trash, which may hold older runs' files.
    const std::string name = "restore-" + path_name_text(tree.root()) + ".txt";
    const fs::path file = tree.file_with("proj\\dist\\" + name, "keep me");
    ASSERT_TRUE(recycle_quietly(file));
    ASSERT_FALSE(fs::exists(file));

    WindowsRecycleBin bin;
    std::string listed;
    for (const auto& item : list_recycle_bin_items().items) {
        listed += "\n" + path_to_text(item.original) + " <- " + item.id;
    }
    const std::vector<TrashEntry> entries = bin.entries_for(file);
    ASSERT_EQ(entries.size(), 1u) << path_to_text(file)
                                  << " is not listed under its original path:" << listed;
    const auto [ok, note] = bin.put_back(entries[0], file, tree.path("proj"));
    ASSERT_TRUE(ok) << note;
    EXPECT_EQ(testing::read_file_bytes(file), "keep me");
    EXPECT_TRUE(bin.entries_for(file).empty()) << "the entry is still in the Recycle Bin";
}

TEST(WindowsRestore, OccupiedPlaceOrLinkInTheWayIsRefusedBeforeTheShellIsAsked) {
    TempTree tree;
    const fs::path file = tree.file_with("proj\\dist\\x.txt", "new");
    WindowsRecycleBin bin;
    TrashEntry entry;
    entry.original = file;
    entry.shell_id = "no such entry";
    auto [ok, note] = bin.put_back(entry, file, tree.root());
    EXPECT_FALSE(ok);
    EXPECT_NE(note.find("overwrote nothing"), std::string::npos) << note;
    EXPECT_EQ(testing::read_file_bytes(file), "new");

    // A missing folder outside the scanned one is not recreated.
    const fs::path elsewhere = tree.path("gone\\dist\\y.txt");
    std::tie(ok, note) = bin.put_back(entry, elsewhere, tree.path("proj"));
    EXPECT_FALSE(ok);
    EXPECT_NE(note.find("outside the scanned folder"), std::string::npos) << note;
    EXPECT_FALSE(fs::exists(tree.path("gone")));
}

}  // namespace
}  // namespace clearvane
