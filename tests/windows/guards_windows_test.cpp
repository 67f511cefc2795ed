/*
 * Pins down which folders may serve as a scan root and the exact wording of each refusal. Most
 * tests call the path predicates directly for single verdicts, while refusal_of runs the whole of
 * validate_scan_root and turns its exception into a string that can be compared. Folders are real
 * ones in a temporary tree where the check needs them to exist, and composed paths elsewhere. Some
 * tests change process-wide state, namely environment variables or the current folder, and restore
 * it before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/guards.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Compared in full, so a change to the wording in the scanner has to be repeated here.
const std::string APPDATA_MESSAGE =
    "Clearvane will not scan AppData or installed-application locations directly. Choose a "
    "workspace/project folder instead.";

// The refusal message of validate_scan_root, or "" when the root is accepted.
std::string refusal_of(const fs::path& root, ScanRootErrorKind* kind = nullptr) {
    // Only ScanRootError is turned into text; another exception type would escape and fail the
    // test. On acceptance kind is left as the caller set it, so a caller has to start it at a
    // value it does not expect.
    try {
        validate_scan_root(root);
    } catch (const ScanRootError& error) {
        if (kind != nullptr) *kind = error.kind();
        return error.what();
    }
    return {};
}

TEST(WindowsGuards, IsWindowsReportsWindows) {
    EXPECT_TRUE(is_windows());
}

// The drive root is accepted as a whole even though folders directly below it, such as C:\Windows,
// count as system locations in the tests further down.
TEST(WindowsGuards, DriveCIsAnAcceptedWindowsDriveRoot) {
    const fs::path drive_c(L"C:\\");
    EXPECT_TRUE(is_drive_root(drive_c));
    EXPECT_TRUE(is_windows_drive_root(drive_c));
    EXPECT_TRUE(is_windows_drive_root(fs::path(L"c:\\")));
    EXPECT_EQ(refusal_of(drive_c), "");
}

TEST(WindowsGuards, DriveRootTestsOnOtherPaths) {
    struct Case {
        const wchar_t* path;
        bool windows_drive_root;
    };
    const Case cases[] = {
        {L"C:\\windows", false},
        {L"C:\\users", false},
        {L"Z:\\", true},
        // A bare drive letter names that drive's current folder, not its root.
        {L"C:", false},
    };
    // Make C:'s current folder something other than its root.
    const fs::path saved = fs::current_path();
    // With this folder current, "C:" stands for C:\windows, so a check that resolved it to the
    // root would be caught by the last case.
    fs::current_path(L"C:\\windows");
    for (const auto& c : cases) {
        EXPECT_EQ(is_windows_drive_root(fs::path(c.path)), c.windows_drive_root)
            << path_to_text(fs::path(c.path));
    }
    // The current folder belongs to the whole process, so later tests would otherwise inherit it.
    // The loop uses EXPECT rather than ASSERT, so a failed case still reaches this line.
    fs::current_path(saved);
}

TEST(WindowsGuards, SystemLocationsAtAnyDepthAndOnAnyDrive) {
    TempTree tree;
    struct Case {
        fs::path path;
        bool system;
    };
    // A folder counts by the full name of one of its path components, in any letter case and at
    // any depth: "work/deep/inside/project/windows" matches, while "windows-tools" and "Program
    // Files Backup" only begin with a system name and do not.
    const Case cases[] = {
        {L"C:\\Windows", true},
        {L"c:\\WINDOWS\\System32", true},
        {L"C:\\Program Files", true},
        {L"C:\\Program Files (x86)\\Vendor\\App", true},
        {L"C:\\ProgramData\\Cache", true},
        {tree.dir("work/Program Files"), true},
        {tree.dir("work/deep/inside/project/windows"), true},
        {tree.dir("PROGRAM FILES (X86)"), true},
        {tree.dir("work/programdata"), true},
        {tree.dir("work/Program Files Backup"), false},
        {tree.dir("work/windows-tools"), false},
        {tree.dir("work/project"), false},
        {L"C:\\Program Files Backup", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_probably_system(c.path), c.system) << path_to_text(c.path);
    }
}

TEST(WindowsGuards, SystemRootsAreRefusedWithTheirPathInTheMessage) {
    TempTree tree;
    // The folder really exists, so the refusal comes from its name; the message must repeat the
    // path as it was passed in.
    const fs::path deep_windows = tree.dir("repo\\tools\\windows");
    EXPECT_EQ(refusal_of(deep_windows),
              "Clearvane will not scan likely system folder: " + path_to_text(deep_windows));
    EXPECT_EQ(refusal_of(fs::path(L"C:\\Program Files")),
              "Clearvane will not scan likely system folder: C:\\Program Files");
}

TEST(WindowsGuards, LocalAppDataAndEverythingBelowItIsRefused) {
    const auto local = get_env("LOCALAPPDATA");
    ASSERT_TRUE(local.has_value() && !local->empty()) << "Wine and Windows both set LOCALAPPDATA";
    const fs::path appdata = path_from_text(*local);
    const fs::path inside = appdata / L"ClearvaneGuardTest" / L"workspace";
    fs::create_directories(inside);

    // Starts at a kind other than the expected one, so the check below proves that the refusal set
    // it.
    ScanRootErrorKind kind = ScanRootErrorKind::not_found;
    EXPECT_EQ(refusal_of(inside, &kind), APPDATA_MESSAGE);
    EXPECT_EQ(kind, ScanRootErrorKind::refused);
    EXPECT_EQ(refusal_of(appdata), APPDATA_MESSAGE);
    // Spelled with other letter cases and a trailing separator, it is the same folder.
    std::wstring upper = appdata.wstring();
    for (auto& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
    EXPECT_TRUE(path_is_likely_appdata_or_installed_app(fs::path(upper + L"\\")));

    EXPECT_TRUE(path_is_likely_appdata_or_installed_app(inside));
    std::error_code ec;
    // Removes only the folder this test made inside the real LOCALAPPDATA. The error_code overload
    // keeps a failed removal from throwing and failing the test.
    fs::remove_all(appdata / L"ClearvaneGuardTest", ec);
}

TEST(WindowsGuards, AppDataPrefixesFollowTheEnvironment) {
    TempTree tree;
    const fs::path roaming = tree.dir("Roaming");
    const fs::path local = tree.dir("Local");
    const fs::path outside = tree.dir("Work");
    {
        // These overrides last until the end of the block, and the check after it relies on that:
        // the same folder must stop counting once the variables are restored.
        testing::ScopedEnv set_roaming("APPDATA", path_to_text(roaming));
        testing::ScopedEnv set_local("LOCALAPPDATA", path_to_text(local));
        EXPECT_TRUE(path_is_likely_appdata_or_installed_app(roaming / L"npm"));
        EXPECT_TRUE(path_is_likely_appdata_or_installed_app(local));
        EXPECT_FALSE(path_is_likely_appdata_or_installed_app(outside));
        // A sibling whose name merely begins with the prefix is not inside it.
        EXPECT_FALSE(path_is_likely_appdata_or_installed_app(tree.dir("LocalStuff")));
    }
    // Back to the real variables: the temporary folders are no longer AppData.
    EXPECT_FALSE(path_is_likely_appdata_or_installed_app(local));
}

TEST(WindowsGuards, InstalledToolsBelowTheUserProfileAreGuardedByRule) {
    TempTree tree;
    const fs::path profile = tree.dir("Users\\dev");
    // The home folder is redirected first because the places below are judged relative to it.
    // Those places are never created, so the verdicts come from the path alone;
    // ".Cursor\Extensions" also shows that letter case does not matter.
    testing::ScopedEnv set_profile("USERPROFILE", path_to_text(profile));
    const struct {
        const wchar_t* place;
        bool guarded;
    } cases[] = {
        {L".vscode\\extensions\\ms-python\\node_modules", true},
        {L".Cursor\\Extensions\\x", true},
        {L".jdks\\openjdk-21", true},
        {L".android\\avd", true},
        {L"scoop\\apps\\nodejs\\current\\node_modules", true},
        {L"miniconda3\\Lib\\site-packages", true},
        {L".nuget\\packages", true},
        {L".dotnet\\tools", true},
        {L".rustup\\toolchains", true},
        {L".config\\x", false},  // the XDG folders are places of other systems
        {L"code\\web\\node_modules", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_likely_appdata_or_installed_app(profile / c.place), c.guarded)
            << path_to_text(fs::path(c.place));
    }
    // Unlike the table entries, this folder is created, so that validate_scan_root gets an
    // existing root and the refusal comes from the rule, whose label appears in brackets in the
    // message.
    const fs::path scoop = tree.dir("Users\\dev\\scoop\\apps");
    EXPECT_EQ(refusal_of(scoop),
              "Clearvane will not scan installed tools, IDEs or SDKs directly (Scoop apps). "
              "Choose a workspace/project folder instead.");
}

TEST(WindowsGuards, LinkAsRootIsRefused) {
    TempTree tree;
    const fs::path target = tree.dir("real");
    const fs::path link = tree.path("link");
    testing::HostSymlink made(target, link);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(refusal_of(link),
              "Clearvane will not scan a symlink or junction as the root folder.");
    // The same folder reached by its own path is accepted, which shows that the link caused the
    // refusal and not the folder behind it.
    EXPECT_EQ(refusal_of(target), "");
}

TEST(WindowsGuards, MissingRootAndFileRootKeepTheirKinds) {
    TempTree tree;
    const fs::path file = tree.file("notes.txt", 3);
    const fs::path missing = tree.path("missing");
    // Starts at a kind that neither check expects. The second call overwrites the not_found left
    // by the first.
    ScanRootErrorKind kind = ScanRootErrorKind::refused;
    EXPECT_EQ(refusal_of(missing, &kind), "Path does not exist: " + path_to_text(missing));
    EXPECT_EQ(kind, ScanRootErrorKind::not_found);
    EXPECT_EQ(refusal_of(file, &kind), "Path is not a folder: " + path_to_text(file));
    EXPECT_EQ(kind, ScanRootErrorKind::not_a_folder);
}

}  // namespace
}  // namespace clearvane
