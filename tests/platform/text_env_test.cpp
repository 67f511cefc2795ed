#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/dir_listing.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "support/temp_tree.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(Unicode, NfcNormalisation) {
    struct Case {
        std::string input;
        std::optional<std::string> nfc;
    };
    const Case cases[] = {
        {"", std::string()},
        {"plain ascii", std::string("plain ascii")},
        {"e\xCC\x81t\xC3\xA9", std::string("\xC3\xA9t\xC3\xA9")},   // e + combining acute
        {"A\xCC\x8A", std::string("\xC3\x85")},                     // A + ring above
        {"\xE1\x84\x80\xE1\x85\xA1", std::string("\xEA\xB0\x80")},  // Hangul jamo to syllable
        {"\xF0\x9F\x98\x80", std::string("\xF0\x9F\x98\x80")},      // beyond the basic plane
        {"bad \xFF byte", std::nullopt},
        {"\xC0\xAF", std::nullopt},  // overlong form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nfc_normalize(c.input), c.nfc) << c.input;
    }
}

TEST(Unicode, LowerCasesEveryScript) {
    struct Case {
        std::string input;
        std::string lower;
    };
    const Case cases[] = {
        {"Program Files (X86)", "program files (x86)"},
        {"\xC3\x84RGER", "\xC3\xA4rger"},                          // Ä
        {"\xD0\x96\xD0\xA3\xD0\x9A", "\xD0\xB6\xD1\x83\xD0\xBA"},  // Cyrillic
        {"\xCE\xA9mega", "\xCF\x89mega"},                          // Greek capital omega
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, beyond the BMP
        {"keep \xFF bytes", "keep \xFF bytes"},                    // invalid UTF-8 kept
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode_lower(c.input), c.lower) << c.input;
    }
}

TEST(PathText, NonAsciiNamesSurviveTheRoundTripThroughTheFileSystem) {
    TempTree tree;
    // "Übung", Japanese and an emoji: a char path would be mangled by the code page.
    const std::string name =
        "\xC3\x9C"
        "bung-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80";
    const fs::path folder = tree.root() / path_from_text(name);
    EXPECT_EQ(path_to_text(path_from_text(name)), name);
    EXPECT_EQ(path_name_text(folder), name);
    fs::create_directory(folder);

    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(tree.root(), listing));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(path_to_text(fs::path(listing[0].name)), name);
    EXPECT_EQ(listing[0].type, EntryType::directory);
}

TEST(PathText, RootNormalisationUsesThePlatformSeparator) {
    const std::string sep = preferred_separator_text();
    struct Case {
        std::string input;
        std::string normalized;
    };
    std::vector<Case> cases = {
        {"./a//b/", "a" + sep + "b"},
        {".", "."},
        {"./", "."},
        {"a/../b", "a" + sep + ".." + sep + "b"},
    };
    if (is_windows()) {
        cases.push_back({"C:/work//proj/", "C:\\work\\proj"});
        cases.push_back({"C:\\", "C:\\"});
        cases.push_back({"\\\\server\\share\\x\\", "\\\\server\\share\\x"});
    } else {
        cases.push_back({"/work//proj/", "/work/proj"});
        cases.push_back({"/", "/"});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(path_to_text(normalize_root_path(path_from_text(c.input))), c.normalized)
            << c.input;
    }
}

TEST(Environment, ValuesUnsetAndEmptyVariables) {
    const std::string name = "CLEARVANE_PLATFORM_TEST_VALUE";
    EXPECT_EQ(get_env(name), std::nullopt);
    {
        testing::ScopedEnv set(name, "C:\\some where\\x");
        EXPECT_EQ(get_env(name), std::optional<std::string>("C:\\some where\\x"));
    }
    EXPECT_EQ(get_env(name), std::nullopt);
#ifdef _WIN32
    // Set but empty is not the same as unset.
    ASSERT_TRUE(SetEnvironmentVariableW(L"CLEARVANE_PLATFORM_TEST_VALUE", L""));
    EXPECT_EQ(get_env(name), std::optional<std::string>(""));
    SetEnvironmentVariableW(L"CLEARVANE_PLATFORM_TEST_VALUE", nullptr);
    EXPECT_EQ(get_env(name), std::nullopt);
#endif
}

TEST(Environment, HomeFolderAndTildeExpansion) {
    TempTree tree;
    const std::string home = path_to_text(tree.root());
    testing::ScopedEnv set_home(is_windows() ? "USERPROFILE" : "HOME", home);
    EXPECT_EQ(path_to_text(home_dir()), home);

    const std::string sep = preferred_separator_text();
    struct Case {
        std::string input;
        std::string expanded;
    };
    std::vector<Case> cases = {
        {"~", home},
        {"~/work", home + sep + "work"},
        {"~other/work", "~other/work"},
        {"work/~", "work/~"},
    };
    if (is_windows()) cases.push_back({"~\\work", home + "\\work"});
    for (const auto& c : cases) {
        EXPECT_EQ(path_to_text(expand_user(path_from_text(c.input))), c.expanded) << c.input;
    }
}

#ifndef _WIN32
// A user who never deleted anything has no Trash: it is made private to the user, an
// existing one is left as it is, and one that cannot be made is an error.
TEST(Environment, TheTrashFolderIsMadeOnFirstUse) {
    TempTree tree;
    const fs::path data = tree.root() / "data";
    testing::ScopedEnv xdg("XDG_DATA_HOME", path_to_text(data));
    const fs::path files = ensure_desktop_trash_files_dir();
    EXPECT_EQ(files, data / "Trash" / "files");
    EXPECT_TRUE(fs::is_directory(files));
    EXPECT_EQ(fs::status(files).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data / "Trash").permissions(), fs::perms::owner_all);

    fs::permissions(files, fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(ensure_desktop_trash_files_dir(), files);
    EXPECT_EQ(fs::status(files).permissions(), fs::perms::owner_all | fs::perms::group_read);

    // A file where the data folder should be.
    tree.file_with("blocked", "x");
    testing::ScopedEnv blocked("XDG_DATA_HOME", path_to_text(tree.root() / "blocked"));
    EXPECT_THROW(ensure_desktop_trash_files_dir(), std::runtime_error);
}
#endif

TEST(Console, Utf8BecomesUtf16AndWaitsForTheRestOfACharacter) {
    struct Case {
        std::string bytes;
        std::u16string text;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"abc", u"abc", 3},
        {"caf\xc3\xa9\n", u"caf\u00e9\n", 6},
        {"x\xf0\x9f\x98\x80", u"x\U0001F600", 5},  // a surrogate pair
        {"caf\xc3", u"caf", 3},                    // é cut after its first byte
        {"a\xe2\x82", u"a", 1},                    // € cut after two bytes
        {"a\xff"
         "b",
         u"a\uFFFD"
         "b",
         3},                                         // a byte that begins nothing
        {"a\xc3(", u"a\uFFFD(", 3},                  // a lead byte without its follower
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD", 3},  // an encoded surrogate is not text
    };
    for (const auto& c : cases) {
        std::size_t consumed = 99;
        EXPECT_EQ(utf16_from_utf8_prefix(c.bytes, consumed), c.text) << c.bytes;
        EXPECT_EQ(consumed, c.consumed) << c.bytes;
    }
}

}  // namespace
}  // namespace clearvane
