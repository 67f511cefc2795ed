/*
 * Settles what counts as a link and asks the question from three sides: a raw reparse tag, a path,
 * and a listing entry. The tag rule is a plain function and needs no file system; the other tests
 * make real folder links through FolderLinks and then query them. A link has to be recognised as
 * itself, without its target being taken for it.
 */
#include "platform/links.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"
#include "platform/path_text.hpp"
#include "support/temp_tree.hpp"

#ifdef _WIN32
#include "host_links.hpp"
#endif

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(ReparseTags, WhichReparsePointsCountAsLinks) {
    struct Case {
        bool reparse_point;
        std::uint32_t tag;
        bool link;
    };
    // Two tags count as links, and so does a zero tag on a reparse point. The other tags in the
    // table do not, so a file is not taken for a link merely because it carries the attribute.
    const Case cases[] = {
        {false, 0, false},
        {false, REPARSE_TAG_SYMLINK, false},  // the tag means nothing without the attribute
        {true, REPARSE_TAG_SYMLINK, true},
        {true, REPARSE_TAG_MOUNT_POINT, true},  // a directory junction
        {true, 0, true},                        // kind unreadable: counted as a link
        {true, 0x9000001Au, false},             // cloud files placeholder
        {true, 0x80000013u, false},             // deduplicated file
        {true, 0x8000001Bu, false},             // application execution alias
        {true, 0xA000000Bu, false},             // a neighbour of the symbolic-link tag
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reparse_tag_counts_as_link(c.reparse_point, c.tag), c.link)
            << std::hex << c.tag << " reparse=" << c.reparse_point;
    }
}

// Folder links made the way this platform can: host symbolic links under Wine,
// removed before the tree that holds them.
class FolderLinks {
  public:
    explicit FolderLinks(const TempTree& tree) : tree_(tree) {}
    // Both names are relative to the tree. On Windows the result says whether the link was made,
    // so callers assert on it before relying on the link.
    bool add(const std::string& target, const std::string& link) {
#ifdef _WIN32
        made_.push_back(
            std::make_unique<testing::HostSymlink>(tree_.path(target), tree_.path(link)));
        return made_.back()->ok();
#else
        tree_.symlink(path_to_text(tree_.path(target)), link);
        return true;
#endif
    }

  private:
    // A reference, not a copy: the tree has to outlive this object. Declaring the tree first gives
    // that order, since locals are destroyed in reverse.
    const TempTree& tree_;
#ifdef _WIN32
    // Owns one object per link, so the links last until the whole set is destroyed.
    std::vector<std::unique_ptr<testing::HostSymlink>> made_;
#endif
};

TEST(LinkTests, FolderLinksAreLinksAndNothingElseIs) {
    TempTree tree;
    tree.file("target/inside.txt", 5);
    FolderLinks links(tree);
    ASSERT_TRUE(links.add("target", "link"));

    struct Case {
        std::string relative;
        bool link;
    };
    // Only the last part of a path decides: link/inside.txt passes through a link but is itself a
    // plain file. A missing path answers false rather than failing.
    const Case cases[] = {
        {"link", true},     {"target", false},         {"target/inside.txt", false},
        {"missing", false}, {"missing/deeper", false}, {"link/inside.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_symlink_or_junction(tree.path(c.relative)), c.link) << c.relative;
    }
}

TEST(LinkTests, ListingTypesEntriesWithoutFollowingLinks) {
    TempTree tree;
    tree.file("folder/a.txt", 7);
    tree.file("plain.bin", 1234);
    FolderLinks links(tree);
    ASSERT_TRUE(links.add("folder", "folder-link"));

    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(tree.root(), listing, ListingDetail::file_status));
    // The folder, the file and the link. a.txt is not counted, because a listing stays on one
    // level.
    ASSERT_EQ(listing.size(), 3u);
    for (const auto& entry : listing) {
        const std::string name = path_to_text(fs::path(entry.name));
        if (name == "folder") {
            EXPECT_EQ(entry.type, EntryType::directory);
            EXPECT_FALSE(scandir_entry_is_symlink_or_junction(entry));
        } else if (name == "plain.bin") {
            EXPECT_EQ(entry.type, EntryType::regular);
            EXPECT_TRUE(entry.has_status);
            EXPECT_EQ(entry.size, 1234u);
            EXPECT_FALSE(scandir_entry_is_symlink_or_junction(entry));
        } else {
            // Any name other than the two above must be the link, so an unexpected entry fails
            // here.
            EXPECT_EQ(name, "folder-link");
            EXPECT_TRUE(entry.is_link);
            EXPECT_TRUE(entry.link_to_directory);
            EXPECT_FALSE(entry.link_to_file);
            EXPECT_TRUE(scandir_entry_is_symlink_or_junction(entry));
        }
    }
    // Both calls must fail although the vector is still filled from the listing before.
    EXPECT_FALSE(list_directory(tree.path("plain.bin"), listing));
    EXPECT_FALSE(list_directory(tree.path("missing"), listing));
}

}  // namespace
}  // namespace clearvane
