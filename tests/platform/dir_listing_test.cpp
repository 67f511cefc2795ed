/*
 * Pins down what a folder listing reports and when it refuses. The tests lay out files, folders
 * and links in a TempTree, list them by path with list_directory or from an open parent with
 * list_directory_in, and look entries up by name. The ListingDetail asked for decides how much an
 * entry carries beyond its type.
 */
#include "platform/dir_listing.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::TempTree;

// Indexes a listing by file name. The map points into the vector, so it is good only until the
// vector is changed or refilled. Entries with the same name collapse into one key, which is how a
// duplicate shows up as a size difference.
std::map<std::string, const DirEntry*> by_name(const std::vector<DirEntry>& listing) {
    std::map<std::string, const DirEntry*> out;
    for (const auto& e : listing) out[std::filesystem::path(e.name).string()] = &e;
    return out;
}

// Long names make the listing span many reads of the kernel's directory buffer.
TEST(DirListing, LargeFolderIsListedCompletelyWithTypesAndSizes) {
    TempTree tree;
    const std::string pad(120, 'x');
    constexpr int FILES = 3000;
    // File i is i bytes long, so the expected size follows from the name: f499 holds 499 bytes and
    // f0 is empty.
    for (int i = 0; i < FILES; ++i) tree.file("big/f" + std::to_string(i) + pad, i);
    tree.dir("big/sub");
#ifdef _WIN32
    constexpr int LINKS = 0;  // link creation and typing are covered by the links tests
#else
    constexpr int LINKS = 3;
    tree.symlink("sub", "big/to_dir");
    tree.symlink("f7" + pad, "big/to_file");
    tree.symlink("missing", "big/dangling");
#endif

    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(tree.path("big"), listing, ListingDetail::file_status));
    // 3000 files, one folder and the links make 3004 entries, or 3001 on Windows, where no links
    // are added.
    ASSERT_EQ(listing.size(), static_cast<std::size_t>(FILES + 1 + LINKS));
    const auto names = by_name(listing);
    ASSERT_EQ(names.size(), listing.size()) << "no entry may be listed twice";
    EXPECT_FALSE(names.count(".") || names.count(".."));
    // A step of 499 samples seven files, from 0 to 2994, spread over the whole number range.
    for (int i = 0; i < FILES; i += 499) {
        const DirEntry* e = names.at("f" + std::to_string(i) + pad);
        EXPECT_EQ(e->type, EntryType::regular);
        EXPECT_TRUE(e->has_status);
        EXPECT_EQ(e->size, static_cast<std::uint64_t>(i));
    }
    EXPECT_EQ(names.at("sub")->type, EntryType::directory);
#ifndef _WIN32
    struct LinkCase {
        const char* name;
        bool to_dir;
        bool to_file;
    };
    // A link keeps the type symlink whatever it points to; the kind of its target shows only in
    // the two flags, and a dangling link sets neither. No status is filled in for links, even
    // though file_status was asked for.
    for (const LinkCase& c : {LinkCase{"to_dir", true, false}, LinkCase{"to_file", false, true},
                              LinkCase{"dangling", false, false}}) {
        const DirEntry* e = names.at(c.name);
        EXPECT_TRUE(e->is_link) << c.name;
        EXPECT_EQ(e->type, EntryType::symlink) << c.name;
        EXPECT_EQ(e->link_to_directory, c.to_dir) << c.name;
        EXPECT_EQ(e->link_to_file, c.to_file) << c.name;
        EXPECT_FALSE(e->has_status) << c.name;
    }
#endif

    // Without file status only the types are filled in.
    ASSERT_TRUE(list_directory(tree.path("big"), listing));
    EXPECT_EQ(listing.size(), static_cast<std::size_t>(FILES + 1 + LINKS));
    EXPECT_FALSE(by_name(listing).at("f5" + pad)->has_status);
}

TEST(DirListing, MissingFolderOrFileCannotBeListed) {
    TempTree tree;
    tree.file("plain.txt", 3);
    // Starting with one stale entry proves that a failed listing empties the caller's vector.
    std::vector<DirEntry> listing(1);
    EXPECT_FALSE(list_directory(tree.path("nothing-here"), listing));
    EXPECT_TRUE(listing.empty());
    EXPECT_FALSE(list_directory(tree.path("plain.txt"), listing));
    EXPECT_TRUE(list_directory(tree.root(), listing));
    EXPECT_EQ(listing.size(), 1u);
}

#ifndef _WIN32
// A folder listed relative to its open parent is the entry the parent held: a link put in
// its place afterwards (as by someone racing the scan) is not followed, and the parent
// keeps naming the folder it was opened as even after it is moved.
TEST(DirListing, SubfoldersOfAnOpenParentAreOpenedByNameAndNeverThroughALink) {
    TempTree tree;
    tree.file("p/child/inner.txt", 1);
    tree.file("elsewhere/secret.txt", 1);
    SharedFolder parent;
    std::vector<DirEntry> listing;
    // With a null parent the folder is opened by its path, and &parent receives the open folder
    // that the later calls start from.
    ASSERT_TRUE(list_directory_in(nullptr, {}, tree.path("p"), listing, ListingDetail::types,
                                  nullptr, &parent));
    ASSERT_TRUE(parent);
    ASSERT_TRUE(list_directory_in(parent, "child", tree.path("p/child"), listing,
                                  ListingDetail::types, nullptr, nullptr));
    EXPECT_EQ(by_name(listing).count("inner.txt"), 1u);

    // The real folder moves away and a link takes over its name, so following "child" would now
    // list secret.txt.
    std::filesystem::rename(tree.path("p/child"), tree.path("p/moved"));
    tree.symlink(tree.path("elsewhere").string(), "p/child");
    int error = 0;
    EXPECT_FALSE(list_directory_in(parent, "child", tree.path("p/child"), listing,
                                   ListingDetail::types, &error, nullptr));
    EXPECT_TRUE(listing.empty());
    // Systems differ in the error for opening a link as a folder without following it, so both
    // codes are accepted.
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
    EXPECT_TRUE(list_directory(tree.path("p/child"), listing)) << "a path is followed";

    std::filesystem::rename(tree.path("p"), tree.path("q"));
    // The path p/moved no longer exists after the rename, so this can succeed only through the
    // open parent and the name.
    ASSERT_TRUE(list_directory_in(parent, "moved", tree.path("p/moved"), listing,
                                  ListingDetail::types, nullptr, nullptr));
    EXPECT_EQ(by_name(listing).count("inner.txt"), 1u);
}
#endif

}  // namespace
}  // namespace clearvane
