/*
 * Checks how paths are resolved and scan roots judged on Windows. Spellings of one folder that
 * differ in case, trailing dots, short names, device prefixes or links must meet the same refusal,
 * while very long trees and odd names must come through complete. The refusal tests make a real
 * folder with Probe in a guarded place and compare the message that refusal_of takes from
 * validate_scan_root. Some tests change the current folder or LOCALAPPDATA, which belong to the
 * whole process, so the tests must not run at the same time in one process.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/item_json.hpp"
#include "core/rules.hpp"
#include "host_links.hpp"
#include "platform/dir_listing.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"
#include "scanner/guards.hpp"
#include "scanner/path_length.hpp"
#include "scanner/scan_errors.hpp"
#include "scanner/walk.hpp"
#include "storage/data_dirs.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

const std::string SYSTEM_MESSAGE = "Clearvane will not scan likely system folder: ";
const std::string APPDATA_MESSAGE =
    "Clearvane will not scan AppData or installed-application locations directly. Choose a "
    "workspace/project folder instead.";

// Turns the exception into a value to compare: the message when the root is refused, an empty
// string when it is accepted. An exception of an unrelated type passes through and fails the test.
std::string refusal_of(const fs::path& root) {
    try {
        validate_scan_root(root);
    } catch (const ScanRootError& error) {
        return error.what();
    }
    return {};
}

// GetShortPathNameW returns 0 on failure and the size it needs when the buffer is too small; both
// give an empty string here. On success the count leaves out the closing NUL, so resizing to it
// keeps exactly the name.
std::wstring short_name_of(const fs::path& path) {
    std::wstring buffer(1024, L'\0');
    const DWORD got = GetShortPathNameW(path.c_str(), buffer.data(), 1024);
    if (got == 0 || got >= 1024) return {};
    buffer.resize(got);
    return buffer;
}

std::wstring upper(std::wstring text) {
    for (auto& ch : text) ch = static_cast<wchar_t>(towupper(ch));
    return text;
}

fs::path local_appdata() {
    const auto local = get_env("LOCALAPPDATA");
    return local ? path_from_text(*local) : fs::path();
}

// A folder made for the test in a place the guards refuse, removed afterwards.
class Probe {
  public:
    // Creation reports through an error_code, so a place the test may not write to shows as ok()
    // being false instead of an exception from the constructor.
    explicit Probe(fs::path folder) : folder_(std::move(folder)) {
        std::error_code ec;
        fs::create_directories(folder_ / L"web" / L"node_modules", ec);
        ok_ = !ec;
    }
    // An exception leaving a destructor would end the program, hence the error_code. Only
    // `folder_` and its contents are removed; parents that create_directories made on the way
    // stay, which is why the short-name test deletes its top folder itself.
    ~Probe() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    bool ok() const { return ok_; }
    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
    bool ok_ = false;
};

TEST(WindowsResolve, EverySpellingOfASystemFolderIsRefusedLikeTheLongOne) {
    Probe windows(L"C:\\Windows\\ClearvaneProbe");
    Probe program_files(L"C:\\Program Files\\ClearvaneProbe");
    ASSERT_TRUE(windows.ok() && program_files.ok());
    const std::wstring short_program_files = short_name_of(L"C:\\Program Files");
    ASSERT_FALSE(short_program_files.empty());
    // On a volume without short names the call gives back the long one, and the spellings built
    // from it below would test nothing new.
    ASSERT_NE(upper(short_program_files), upper(L"C:\\Program Files")) << "no short name to test";

    const std::vector<std::wstring> spellings = {
        L"C:\\Windows.\\ClearvaneProbe",
        L"C:\\Windows\\ClearvaneProbe.",
        L"C:\\Windows\\ClearvaneProbe  ",
        L"c:/WINDOWS/clearvaneprobe/",
        L"C:\\Windows\\.\\ClearvaneProbe\\web\\..",
        L"\\\\?\\C:\\Windows\\ClearvaneProbe",
        L"\\\\.\\C:\\Windows\\ClearvaneProbe",
        short_program_files + L"\\ClearvaneProbe",
        upper(short_program_files) + L"\\CLEARVANEPROBE\\web",
    };
    for (const auto& spelling : spellings) {
        const fs::path root(spelling);
        EXPECT_TRUE(path_is_probably_system(root)) << path_to_text(root);
        EXPECT_EQ(refusal_of(root), SYSTEM_MESSAGE + path_to_text(root)) << path_to_text(root);
    }
    // The resolved form is the plain long spelling, without the "\\?\" prefix.
    EXPECT_EQ(upper(resolve_non_strict(fs::path(L"\\\\?\\C:\\Windows\\ClearvaneProbe")).wstring()),
              L"C:\\WINDOWS\\CLEARVANEPROBE");
    EXPECT_EQ(
        upper(resolve_non_strict(fs::path(short_program_files + L"\\ClearvaneProbe")).wstring()),
        L"C:\\PROGRAM FILES\\CLEARVANEPROBE");
}

TEST(WindowsResolve, EverySpellingOfAppDataIsRefusedLikeTheLongOne) {
    const fs::path local = local_appdata();
    ASSERT_FALSE(local.empty());
    Probe probe(local / L"ClearvaneProbe");
    ASSERT_TRUE(probe.ok());
    fs::create_directories(local.parent_path() / L"LocalLow");

    const std::wstring text = local.wstring();
    const std::vector<std::wstring> spellings = {
        text + L".\\ClearvaneProbe",
        text + L"\\ClearvaneProbe. ",
        upper(text) + L"\\clearvaneprobe\\web",
        L"\\\\?\\" + text + L"\\ClearvaneProbe",
        // The AppData folder itself and LocalLow beside Local.
        local.parent_path().wstring(),
        (local.parent_path() / L"LocalLow").wstring(),
    };
    for (const auto& spelling : spellings) {
        EXPECT_EQ(refusal_of(fs::path(spelling)), APPDATA_MESSAGE) << path_to_text(spelling);
    }
}

TEST(WindowsResolve, ShortAndLongSpellingsOfLocalAppDataMeet) {
    // On drive C, where Wine gives long names a short one as Windows does.
    Probe probe(L"C:\\ClearvaneShortNames\\Local Application Data\\Workspace Folder");
    ASSERT_TRUE(probe.ok());
    const fs::path inside = probe.folder();
    const fs::path local = inside.parent_path();
    const std::wstring short_local = short_name_of(local);
    const std::wstring short_inside = short_name_of(inside);
    ASSERT_FALSE(short_local.empty() || short_inside.empty());
    ASSERT_NE(upper(short_local), upper(local.wstring())) << "no short name to test";
    {
        // Here the variable holds the short name and the root the long one; the next block swaps
        // them. Matching both ways needs the two sides brought to one form before they are
        // compared. The path ending in missing\tail shows that the root need not exist.
        testing::ScopedEnv set_local("LOCALAPPDATA", path_to_text(fs::path(short_local)));
        EXPECT_EQ(refusal_of(inside), APPDATA_MESSAGE);
        EXPECT_TRUE(path_is_likely_appdata_or_installed_app(inside / L"missing" / L"tail"));
    }
    {
        testing::ScopedEnv set_local("LOCALAPPDATA", path_to_text(local));
        EXPECT_EQ(refusal_of(fs::path(short_inside)), APPDATA_MESSAGE);
    }
    // Outside both scopes the same folder is accepted, so the refusals above came from the value
    // of LOCALAPPDATA and not from the folder's name or place.
    EXPECT_EQ(refusal_of(inside), "");
    std::error_code ec;
    fs::remove_all(L"C:\\ClearvaneShortNames", ec);
}

TEST(WindowsResolve, ARootBelowALinkIntoAppDataIsRefusedAndNeverWalked) {
    const fs::path local = local_appdata();
    ASSERT_FALSE(local.empty());
    Probe probe(local / L"ClearvaneLinkedProbe");
    ASSERT_TRUE(probe.ok());
    fs::create_directories(probe.folder() / L"web" / L"node_modules" / L"pkg");
    {
        std::FILE* f = _wfopen((probe.folder() / L"web" / L"package.json").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs("{}", f);
        std::fclose(f);
    }
    TempTree tree;
    const fs::path link = tree.path("into-appdata");
    testing::HostSymlink made(local, link);
    ASSERT_TRUE(made.ok());

    // The link is one level above the root, whose own last part is an ordinary folder. Testing
    // only the root itself for being a link would miss it.
    const fs::path root = link / L"ClearvaneLinkedProbe";
    EXPECT_TRUE(path_is_likely_appdata_or_installed_app(root));
    EXPECT_EQ(refusal_of(root), APPDATA_MESSAGE);
    EXPECT_EQ(upper(resolve_non_strict(root / L"web").wstring()),
              upper((probe.folder() / L"web").wstring()));
    CancelFlag cancel{false};
    EXPECT_THROW(scan_for_cleanup_items(root, {"node_modules"}, cancel), ScanRootError);
}

TEST(WindowsResolve, RootsAnchorsAndDeviceSpellings) {
    struct Case {
        const wchar_t* path;
        const char* anchor;
    };
    // The anchor keeps the case of the drive letter, uses backslashes, ends in one and drops the
    // device prefix. A server without a share, a drive without a slash and a relative path have no
    // anchor and give an empty text.
    const Case anchors[] = {
        {L"C:\\x\\y", "C:\\"},
        {L"c:/x", "c:\\"},
        {L"\\\\server\\share\\x", "\\\\server\\share\\"},
        {L"\\\\server\\share", "\\\\server\\share\\"},
        {L"\\\\?\\C:\\x", "C:\\"},
        {L"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\"},
        {L"\\\\.\\C:\\x", "C:\\"},
        {L"\\\\server", ""},
        {L"C:", ""},
        {L"x\\y", ""},
    };
    for (const auto& c : anchors) {
        EXPECT_EQ(path_anchor_text(fs::path(c.path)), c.anchor) << path_to_text(fs::path(c.path));
    }

    for (const wchar_t* root : {L"C:\\", L"c:/", L"\\\\?\\C:\\", L"\\\\.\\C:\\", L"\\\\?\\C:"}) {
        EXPECT_TRUE(is_windows_drive_root(fs::path(root))) << path_to_text(fs::path(root));
        EXPECT_TRUE(is_drive_root(fs::path(root))) << path_to_text(fs::path(root));
    }
    // A share's root is a drive root, a folder on it is not (nothing needs to exist).
    EXPECT_TRUE(is_windows_drive_root(fs::path(L"\\\\clearvane-no-server\\share")));
    EXPECT_FALSE(is_windows_drive_root(fs::path(L"\\\\clearvane-no-server\\share\\x")));

    // A bare "C:" is drive C's current folder, however it is spelled.
    const fs::path saved = fs::current_path();
    // A drive path without a slash starts at that drive's current folder. With system32 set here,
    // "C:" means C:\windows\system32 and "c:.." means its parent, C:\windows.
    fs::current_path(L"C:\\windows\\system32");
    EXPECT_EQ(upper(resolve_non_strict(fs::path(L"C:")).wstring()), L"C:\\WINDOWS\\SYSTEM32");
    EXPECT_EQ(upper(resolve_non_strict(fs::path(L"c:..")).wstring()), L"C:\\WINDOWS");
    EXPECT_FALSE(is_windows_drive_root(fs::path(L"C:")));
    fs::current_path(saved);

    // A root is shown in its plain spelling; other device paths keep their prefix.
    EXPECT_EQ(normalize_root_path(fs::path(L"\\\\.\\C:\\x\\")).wstring(), L"C:\\x");
    EXPECT_EQ(normalize_root_path(fs::path(L"\\\\?\\C:\\x\\.\\y")).wstring(), L"C:\\x\\y");
    EXPECT_EQ(normalize_root_path(fs::path(L"\\\\?\\C:")).wstring(), L"C:\\");
    EXPECT_EQ(normalize_root_path(fs::path(L"\\\\?\\UNC\\srv\\share\\x")).wstring(),
              L"\\\\srv\\share\\x");
    EXPECT_EQ(normalize_root_path(fs::path(L"\\\\.\\pipe\\.\\x")).wstring(), L"\\\\.\\pipe\\x");
    EXPECT_EQ(upper(resolve_non_strict(fs::path(L"\\\\.\\C:\\windows\\missing\\x")).wstring()),
              L"C:\\WINDOWS\\MISSING\\X");
}

// Creates every folder of `folder` through the long-path form.
void make_long_folders(const fs::path& folder) {
    // CreateDirectoryW makes a single level and needs the parent to exist, so the chain is
    // gathered from the deepest folder upwards and created in reverse. A root is its own
    // parent_path, which ends the walk. For levels that already exist the call fails without harm,
    // so its result is not looked at.
    std::vector<fs::path> chain;
    for (fs::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        CreateDirectoryW(system_path(*it).c_str(), nullptr);
}

// Removes a tree whose paths may be too long for the plain calls.
void remove_long_tree(const fs::path& folder) {
    std::vector<DirEntry> listing;
    if (list_directory(folder, listing)) {
        for (const auto& entry : listing) {
            const fs::path child = folder / fs::path(entry.name);
            // A link is not descended into, or the deletion would go on in the folder it points
            // at.
            if (entry.type == EntryType::directory && !entry.is_link) {
                remove_long_tree(child);
            } else {
                DeleteFileW(system_path(child).c_str());
            }
        }
    }
    RemoveDirectoryW(system_path(folder).c_str());
}

void write_long_file(const fs::path& file, std::size_t size) {
    HANDLE handle = CreateFileW(system_path(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path_to_text(file);
    const std::string bytes(size, 'x');
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(handle);
    ASSERT_EQ(written, size);
}

TEST(WindowsResolve, AFolderTreePastThreeHundredCharactersIsListedAndSizedCompletely) {
    TempTree tree;
    tree.file_with("proj/package.json", "{}");
    tree.file("proj/node_modules/top.js", 7);
    fs::path deep = tree.path("proj/node_modules");
    // Eight names of 40 letters, from 'a' to 'h', add 8 * 41 = 328 characters with their
    // separators. The path is thus past 300 wherever the temporary tree lies, while each single
    // name stays within the 255 characters that Windows allows for one.
    for (int i = 0; i < 8; ++i) deep /= fs::path(std::wstring(40, static_cast<wchar_t>(L'a' + i)));
    make_long_folders(deep);
    write_long_file(deep / L"deep.js", 1234);
    const std::size_t deep_chars = utf8_char_count(path_to_text(deep / L"deep.js"));
    ASSERT_GT(deep_chars, 300u);

    std::vector<DirEntry> listing;
    ASSERT_TRUE(list_directory(deep, listing));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name, L"deep.js");

    CancelFlag cancel{false};
    const auto items = scan_for_cleanup_items(tree.path("proj"), {"node_modules"}, cancel);
    ASSERT_EQ(items.size(), 1u);
    // 7 bytes of top.js at the top plus 1234 of deep.js at the bottom, so the total is right only
    // if the walk got all the way down.
    EXPECT_EQ(items[0].size_bytes, 1241u);
    EXPECT_EQ(items[0].file_count, 2u);
    EXPECT_EQ(items[0].longest_path_chars, deep_chars);
    EXPECT_TRUE(items[0].long_path_warning);

    const auto assessment = assess_path_length_risk(tree.path("proj/node_modules"), true, 12000);
    EXPECT_EQ(assessment.longest_path_chars, deep_chars);
    EXPECT_TRUE(assessment.recycle_uncertain());
    EXPECT_EQ(path_length_chars(deep), utf8_char_count(path_to_text(deep)));
    // Removed here through system_path, so that the tree's own cleanup does not meet the over-long
    // paths.
    remove_long_tree(tree.path("proj/node_modules"));
}

// Wine cannot store such a name (it keeps names as UTF-8 on the host), so the trip
// through text and JSON is checked here and the scan itself on Windows.
TEST(WindowsResolve, NamesWithUnpairedSurrogatesSurviveTextAndJson) {
    // NTFS accepts half of a UTF-16 surrogate pair in a name, but strict UTF-8 has no form for it.
    // The names hold a lone high half, a lone low half at the end, two halves in reverse and,
    // last, a proper pair that must stay whole.
    const std::vector<std::wstring> names = {
        std::wstring(L"odd") + wchar_t(0xD800) + L"name",
        std::wstring(L"low") + wchar_t(0xDFFF),
        std::wstring(1, wchar_t(0xDC00)) + wchar_t(0xD83D),  // a pair in the wrong order
        L"emoji\U0001F600 caf\u00e9",
    };
    for (const auto& name : names) {
        const fs::path path = fs::path(L"C:\\work") / name;
        std::string text;
        ASSERT_NO_THROW(text = path_to_text(path));
        EXPECT_EQ(path_from_text(text).wstring(), path.wstring());
    }
    CleanupItem item;
    item.path = path_to_text(fs::path(L"C:\\w") / names[0]);
    const std::string json = items_to_json({item});
    EXPECT_NE(json.find("odd\\udced\\udca0\\udc80name"), std::string::npos) << json;
    // Stray bytes that no Windows name holds become U+FFFD rather than an exception.
    EXPECT_EQ(path_from_text("a\xff").wstring(), L"a\uFFFD");
}

TEST(WindowsResolve, ResourcesAreFoundBesideTheProgramWhateverTheCurrentFolder) {
    TempTree tree;
    const fs::path saved = fs::current_path();
    fs::current_path(tree.root());
    const fs::path program = executable_path();
    EXPECT_EQ(program.filename(), L"windows_tests.exe");
    EXPECT_EQ(resource_path("assets/clearvane_icon.ico"),
              program.parent_path() / L"assets" / L"clearvane_icon.ico");
    // Put back before `tree` is destroyed, since Windows does not remove a folder that is a
    // process's current folder.
    fs::current_path(saved);
}

}  // namespace
}  // namespace clearvane
