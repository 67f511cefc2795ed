/*
 * Checks the tests a cleanup target must pass before deletion: lying inside the chosen root, still
 * being a real folder, and holding no path that is too long. The last two tests validate an item
 * once while it is acceptable, change the disk under it, then validate the same item again. The
 * first pass matters, because it ties the later refusal to that one change.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "cleanup/validation.hpp"
#include "core/rules.hpp"
#include "host_links.hpp"
#include "platform/path_text.hpp"
#include "scanner/walk.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Converts one UTF-16 unit at a time, so the length and the separators stay as they were.
fs::path upper(const fs::path& path) {
    std::wstring text = path.wstring();
    for (auto& ch : text) ch = static_cast<wchar_t>(std::towupper(ch));
    return fs::path(text);
}

TEST(WindowsValidation, RootContainmentIgnoresLetterCaseAndSeparatorStyle) {
    TempTree tree;
    const fs::path root = tree.dir("Workspace");
    const fs::path inside = tree.dir("Workspace\\App\\node_modules");
    // Its path starts with the same characters as the root, so containment has to compare whole
    // folder names: Workspace2 is not Workspace.
    const fs::path sibling = tree.dir("Workspace2\\node_modules");
    struct Case {
        fs::path path;
        fs::path root;
        bool inside;
    };
    const Case cases[] = {
        {inside, root, true},
        {upper(inside), root, true},
        {inside, upper(root), true},
        {fs::path(inside.generic_wstring()), root, true},  // forward slashes
        {sibling, root, false},                            // a text prefix only
        {upper(sibling), root, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_within_root(c.path, c.root), c.inside)
            << path_to_text(c.path) << " in " << path_to_text(c.root);
    }
}

TEST(WindowsValidation, FolderReplacedByALinkIsRefused) {
    TempTree tree;
    tree.file("ws\\app\\package.json", 2);
    tree.file("ws\\app\\node_modules\\pkg\\index.js", 10);
    tree.file("ws\\other\\node_modules\\pkg\\index.js", 10);
    const fs::path target = tree.path("ws\\app\\node_modules");
    const CleanupRule* rule = find_rule("node_modules");
    ASSERT_NE(rule, nullptr);
    const CleanupItem item = item_from_path(target, *rule);
    const OkNote before = validate_cleanup_target(item, tree.path("ws"));
    EXPECT_TRUE(before.ok) << before.note;

    // The rename frees the name for the link, while package.json stays beside it. The link leads
    // to another node_modules inside the same workspace, and the item still carries the path
    // recorded for the real folder.
    fs::rename(target, tree.path("ws\\app\\moved_away"));
    testing::HostSymlink link(tree.path("ws\\other\\node_modules"), target);
    ASSERT_TRUE(link.ok());
    const OkNote after = validate_cleanup_target(item, tree.path("ws"));
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.note, "Refused: target is now a symlink or junction.");
}

TEST(WindowsValidation, LongPathBlockIsTheCleanupTimeRefusal) {
    TempTree tree;
    tree.file("ws\\app\\package.json", 2);
    const fs::path target = tree.dir("ws\\app\\node_modules");
    const CleanupRule* rule = find_rule("node_modules");
    ASSERT_NE(rule, nullptr);
    const CleanupItem item = item_from_path(target, *rule);
    EXPECT_TRUE(validate_cleanup_target(item, tree.path("ws")).ok);

    // One file whose absolute path reaches the block length, made through \\?\.
    const std::size_t base = target.wstring().size();
    // Leaves room for a separator and a file name, and keeps the unsigned subtraction below from
    // wrapping. With a base of 100, the name gets 147 characters: 100 + 1 + 147 = 248.
    ASSERT_LT(base + 2, 248u);
    const std::wstring name(248 - base - 1, L'x');
    // The prefix turns off normal path parsing, so the separators must be backslashes. Its four
    // characters are not part of the 248 expected in the note.
    const fs::path deep(L"\\\\?\\" + target.wstring() + L"\\" + name);
    { std::ofstream(deep).put('x'); }
    // A stream that fails to open throws nothing by default, so this stops the test if the file
    // was not made.
    ASSERT_TRUE(fs::exists(deep));

    const OkNote refused = validate_cleanup_target(item, tree.path("ws"));
    EXPECT_FALSE(refused.ok);
    // Searching backwards from position 0 can match only at the start, so the note may carry more
    // text after this sentence.
    EXPECT_EQ(refused.note.rfind("Refused: Windows long-path safety block. Long-path risk: "
                                 "longest observed path is 248 characters.",
                                 0),
              0u)
        << refused.note;
}

}  // namespace
}  // namespace clearvane
