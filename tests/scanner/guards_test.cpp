/*
 * Checks the guards that keep the scan away from places that are not the user's projects.
 * validate_scan_root judges the chosen root and throws a ScanRootError with a kind and a message,
 * while the path predicates answer yes or no for single paths, many of which are never created.
 * Tool places are judged relative to the home folder, so those tests point HOME at a temp folder
 * before asking. One test then scans a whole made-up home to show that the guards take effect
 * during the walk.
 */
#include <gtest/gtest.h>

#include "platform/os.hpp"
#include "scan_helpers.hpp"
#include "scanner/guards.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::found;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

// Passes only when validate_scan_root throws a ScanRootError with this kind and exactly this text.
// If the root is accepted, ADD_FAILURE records that without ending the test, so the caller's later
// checks still run. An exception of another type is not caught here and reaches the test
// framework.
void expect_refusal(const fs::path& root, ScanRootErrorKind kind, const std::string& message) {
    try {
        validate_scan_root(root);
        ADD_FAILURE() << "accepted " << root;
    } catch (const ScanRootError& e) {
        EXPECT_EQ(e.kind(), kind) << root;
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(ValidateScanRoot, RefusalsInOrder) {
    TempTree t;
    const fs::path file = t.file("f.txt", 1);
    t.dir("real");
    // The link's target is an ordinary folder, so the refusal below is about the link itself.
    const fs::path link = t.symlink(t.path("real").string(), "link");
    const fs::path steam = t.dir("Games/SteamApps");

    expect_refusal(t.path("missing"), ScanRootErrorKind::not_found,
                   "Path does not exist: " + t.path("missing").string());
    expect_refusal(file, ScanRootErrorKind::not_a_folder, "Path is not a folder: " + file.string());
    expect_refusal(link, ScanRootErrorKind::refused,
                   "Clearvane will not scan a symlink or junction as the root folder.");
    // Left out on Windows, where filesystem roots are drives.
    if (!is_windows()) {
        expect_refusal("/", ScanRootErrorKind::refused,
                       "Clearvane will not scan a filesystem root directly. Choose a "
                       "workspace/project folder instead.");
    }
    // The library name is recognised in mixed case, and the next check shows that a folder below
    // such a library is refused as well.
    expect_refusal(
        steam, ScanRootErrorKind::refused,
        "Clearvane will not scan installed game/app/toolchain library folders directly. Choose a "
        "developer workspace/project folder instead.");
    expect_refusal(
        t.dir("x/SteamLibrary/y"), ScanRootErrorKind::refused,
        "Clearvane will not scan installed game/app/toolchain library folders directly. Choose a "
        "developer workspace/project folder instead.");
    // Protected names do not apply to the root.
    EXPECT_NO_THROW(validate_scan_root(t.dir("src")));
}

TEST(PathGuards, InstalledAppPatternsOnEveryPlatform) {
    TempTree t;
    // These paths are never created, so the verdict comes from their text. The
    // flutter/packages/flutter pattern is an open beginning, which is why flutterx counts, while
    // steamapps has to be a whole folder name: my-steamapps-clone is no match.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"sdk/flutter/packages/flutter_test/lib", true},  // pattern without a closing separator
        {"sdk/flutter/packages/flutterx", true},
        {"sdk/flutter/bin/cache", true},
        {"home/.cargo/registry/src", true},
        {"home/.gradle/caches", true},
        {"lib/steamapps/common", true},
        {"Epic Games", true},
        {"tools/GOG Games/x", true},
        {"code/flutter/packages/other", false},
        {"code/my-steamapps-clone", false},
        {"code/project", false},
    };
    for (const auto& [rel, expected] : cases) {
        EXPECT_EQ(path_is_likely_installed_app_or_game_library(t.path(rel)), expected) << rel;
    }
}

TEST(PathGuards, ProtectedNamesAndChildren) {
    // Case does not matter, and .env also covers names that go on after it, such as .envrc and
    // .env.example.
    for (const char* name :
         {"src", "SRC", ".git", ".env", ".env.example", ".envrc", "Google Drive", ".vscode"}) {
        EXPECT_TRUE(target_name_is_protected(name)) << name;
    }
    // Without the leading dot, env is an ordinary name, which virtual environments often carry.
    for (const char* name : {"node_modules", "build", "environment", "env"}) {
        EXPECT_FALSE(target_name_is_protected(name)) << name;
    }
    TempTree t;
    t.file("a/.env.example", 1);
    t.dir("b/.Git");
    t.file("c/readme", 1);
    const fs::path file = t.file("d.txt", 1);
    // One protected child is enough, be it a file or a folder. Asked about a plain file, which has
    // no children, the guard says no instead of failing.
    EXPECT_TRUE(has_protected_direct_child(t.path("a")));
    EXPECT_TRUE(has_protected_direct_child(t.path("b")));
    EXPECT_FALSE(has_protected_direct_child(t.path("c")));
    EXPECT_FALSE(has_protected_direct_child(file));
}

TEST(PathGuards, WindowsOnlyGuardsAnswerNoElsewhere) {
    if (is_windows()) GTEST_SKIP() << "covered by the Windows suite";
    TempTree t;
    // Away from Windows these folder names mean nothing to the guard.
    EXPECT_FALSE(path_is_probably_system(t.dir("Program Files")));
    EXPECT_FALSE(path_is_probably_system(t.dir("deep/windows")));
    EXPECT_FALSE(path_is_likely_appdata_or_installed_app(t.root()));
    EXPECT_TRUE(appdata_prefixes().empty());
    // The Windows check does not know the POSIX root; the general one on the next line does.
    EXPECT_FALSE(is_windows_drive_root("/"));
    EXPECT_TRUE(is_drive_root("/"));
    EXPECT_FALSE(path_is_likely_top_level_installed_app_folder(t.dir("app"), t.root()));
}

TEST(PosixGuards, SystemPlacesAreRefusedAndTheirNeighboursAreNot) {
    if (is_windows()) GTEST_SKIP() << "covered by the Windows suite";
    // Matched from the filesystem root on, by whole folder names: /var/lib is refused while
    // /varlib, /var/tmp and /home/me/usr/bin are not. /dev/shm and /run/media stay open although
    // other paths in /dev and /run are refused, so these exceptions have to win over the wider
    // rule. The byte total test in limits_test.cpp scans below /dev/shm.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/usr", true},
        {"/usr/lib/node_modules/npm", true},
        {"/USR/local", true},  // compared without regard to case, as macOS does
        {"/etc", true},
        {"/bin", true},
        {"/sbin", true},
        {"/lib", true},
        {"/lib64/x", true},
        {"/libx32", true},
        {"/boot/efi", true},
        {"/dev/sda1", true},
        {"/dev/shm/build", false},  // memory-backed scratch space
        {"/proc/1", true},
        {"/sys/kernel", true},
        {"/run/user/1000/app", true},
        {"/snap/code/current", true},
        {"/opt/tool/node_modules", true},
        {"/var/lib/docker", true},
        {"/nix/store/abc-node/lib/node_modules", true},
        {"/System/Library", true},
        {"/Library/Developer", true},
        {"/Applications/Editor.app/Contents", true},
        {"/run/media/me/usb/projects", false},  // removable drives
        {"/var/tmp/work", false},
        {"/varlib", false},
        {"/optional/x", false},
        {"/usrdata", false},
        {"/home/me/usr/bin", false},
        {"/srv/www/site", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(path_is_probably_system(text), expected) << text;
    }
    // Whatever the link in between: a folder reached through a link to /usr is /usr.
    TempTree t;
    // The text of this path names no system folder; only following the link leads to /usr/lib.
    const fs::path via_link = t.symlink("/usr", "usr-link");
    EXPECT_TRUE(path_is_probably_system(via_link / "lib"));

    expect_refusal("/usr", ScanRootErrorKind::refused,
                   "Clearvane will not scan likely system folder: /usr");
    // The message repeats the path as it was given, trailing slash included.
    expect_refusal("/etc/", ScanRootErrorKind::refused,
                   "Clearvane will not scan likely system folder: /etc/");
}

TEST(PosixGuards, UserToolPlacesBelowHomeAreNeverOffered) {
    if (is_windows()) GTEST_SKIP() << "covered by the Windows suite";
    TempTree t;
    const fs::path home = t.dir("home");
    // Has to come before the first guard call, since tool places are looked up below HOME.
    testing::ScopedEnv set_home("HOME", home.string());
    // Paths relative to the home folder. A rule can cover a subfolder and leave its parent free:
    // .vscode/extensions is refused while .vscode is not, and the same goes for Android/Sdk and
    // Android. Names have to match whole, so .localx and .nvmrc-projects stay free, and case is
    // ignored, as .VSCode-OSS/Extensions shows.
    const std::vector<std::pair<std::string, bool>> cases = {
        {".vscode/extensions", true},
        {".vscode/extensions/ms-python/node_modules", true},
        {".vscode-insiders/extensions/x", true},
        {".vscode-server/extensions/x", true},
        {".VSCode-OSS/Extensions/x", true},
        {".cursor/extensions/x", true},
        {".nvm", true},
        {".nvm/versions/node/v20/lib/node_modules", true},
        {".pyenv/versions/3.12/lib", true},
        {".rbenv/versions", true},
        {".rustup/toolchains", true},
        {".cargo/bin", true},
        {".npm/_cacache", true},
        {".sdkman/candidates", true},
        {".local/share/JetBrains/Toolbox/apps/x/node_modules", true},
        {".local/lib/python3.11/site-packages", true},
        {".var/app/com.example/data", true},
        {"snap/code/common", true},
        {"Library/Application Support/Code", true},
        // Installed IDEs, SDKs and their caches in their default places.
        {".config/JetBrains/IntelliJIdea2024.1/plugins/js/node_modules", true},
        {".cache/JetBrains/WebStorm2024.1/javascript/typings/node/node_modules", true},
        {".jdks/openjdk-21", true},
        {"Android/Sdk/ndk/26.1/prebuilt/__pycache__", true},
        {".android/avd", true},
        {"android-studio/plugins", true},
        {"development/flutter/packages/flutter_tools/.dart_tool", true},
        {".pub-cache/hosted", true},
        {".dotnet/sdk", true},
        {".nuget/packages", true},
        {".volta/tools", true},
        {".asdf/installs", true},
        {"miniconda3/lib/python3.12/site-packages", true},
        {".gradle/daemon", true},
        {".m2/repository", true},
        {".config/Code/User", true},
        {".cache/pre-commit/repo/node_modules", true},
        {".windsurf-next/extensions/x", true},
        {".linuxbrew/Cellar/node", true},
        {"scoop/apps/nodejs", false},  // Windows only
        {"Android", false},
        {"development", false},
        {"development/web/node_modules", false},
        {"miniature/dist", false},
        {".vscode", false},  // a project's editor settings folder is not a tool place
        {".vscode/settings", false},
        {".local", false},
        {".local/bin", false},
        {".localx/share", false},
        {".nvmrc-projects", false},
        {"code/.nvm-not", false},
        {"code/web/.cargo/bin", false},  // only directly below the home folder
        {"", false},
    };
    for (const auto& [rel, expected] : cases) {
        // The empty entry asks about the home folder itself, which is no tool place and can be
        // scanned.
        EXPECT_EQ(path_is_likely_appdata_or_installed_app(home / rel), expected) << rel;
    }
    // Outside the home folder the same names mean nothing.
    EXPECT_FALSE(path_is_likely_appdata_or_installed_app(t.path("other/.nvm")));

    // A refusal names the rule that covers the place.
    const struct {
        std::string place;
        std::string rule;
    } named[] = {
        {".nvm/versions", "language version managers and runtimes"},
        {".config/JetBrains/IntelliJIdea2024.1",
         "JetBrains IDE settings, caches, plugins and downloaded JDKs"},
        {"Android/Sdk", "Android SDK, emulator and Android Studio"},
        {".config/nvim", "per-user application data (XDG folders, Flatpak, Snap, macOS Library)"},
    };
    for (const auto& n : named) {
        // Null means that no rule covers the path, so the assertion has to come before the name is
        // read.
        const ToolPlaceRule* rule = tool_place_rule_for(home / n.place);
        ASSERT_NE(rule, nullptr) << n.place;
        EXPECT_EQ(rule->name, n.rule) << n.place;
        // The folder is created first, because a missing root is refused with another kind and
        // message.
        expect_refusal(t.dir("home/" + n.place), ScanRootErrorKind::refused,
                       "Clearvane will not scan installed tools, IDEs or SDKs directly (" + n.rule +
                           "). Choose a workspace/project folder instead.");
    }
    // A project folder in the same home falls under no rule.
    EXPECT_EQ(tool_place_rule_for(home / "code/web"), nullptr);
}

TEST(PosixGuards, ScanningTheHomeFolderSkipsInstalledTools) {
    if (is_windows()) GTEST_SKIP() << "covered by the Windows suite";
    TempTree t;
    const fs::path home = t.dir("me");
    // Makes the temp folder me the home folder, so the tool rules apply to the tree built below
    // it.
    testing::ScopedEnv set_home("HOME", home.string());
    // The one project outside the tool places, and the source of the single line expected at the
    // end.
    t.file_with("me/code/web/package.json", "{}");
    t.file("me/code/web/node_modules/a.js", 10);
    // In this tree each node_modules has a package.json beside it, so a tool place the walk did
    // enter would show up in the result.
    t.file_with("me/.vscode/extensions/ext/package.json", "{}");
    t.file("me/.vscode/extensions/ext/node_modules/b.js", 10);
    t.file_with("me/.nvm/versions/node/v20/lib/node_modules/npm/package.json", "{}");
    t.file("me/.nvm/versions/node/v20/lib/node_modules/npm/node_modules/c.js", 10);
    t.file_with("me/.local/share/JetBrains/Toolbox/plugin/package.json", "{}");
    t.file("me/.local/share/JetBrains/Toolbox/plugin/node_modules/d.js", 10);
    t.file_with("me/.local/lib/python3.11/site-packages/pkg/setup.py", "");
    t.file("me/.local/lib/python3.11/site-packages/pkg/__pycache__/m.pyc", 10);
    // No marker is needed here: a __pycache__ folder is reported even outside a project, so the
    // guard alone keeps this one and the next out.
    t.file("me/snap/code/common/__pycache__/m.pyc", 10);
    t.file("me/Library/Caches/x/__pycache__/m.pyc", 10);
    // The places the cleanup offered before they were guarded.
    t.file_with("me/.config/JetBrains/IntelliJIdea2024.1/plugins/js/package.json", "{}");
    t.file("me/.config/JetBrains/IntelliJIdea2024.1/plugins/js/node_modules/e.js", 10);
    t.file_with("me/.cache/JetBrains/WebStorm2024.1/javascript/typings/node/package.json", "{}");
    t.file("me/.cache/JetBrains/WebStorm2024.1/javascript/typings/node/node_modules/f.js", 10);
    t.file_with("me/Android/Sdk/ndk/26.1/python-packages/pyproject.toml", "");
    t.file("me/Android/Sdk/ndk/26.1/python-packages/__pycache__/g.pyc", 10);

    // Equality with a single line means that each tool place above was passed over.
    EXPECT_EQ(found(scan_all(home), home),
              (std::vector<std::string>{"node_modules code/web/node_modules"}));
}

TEST(PathGuards, DirectChildOfScanRoot) {
    TempTree t;
    t.dir("a/b");
    // a lies one level below the root and a/b two, so only the first is a direct child.
    EXPECT_TRUE(path_is_direct_child_of_scan_root(t.path("a"), t.root()));
    EXPECT_FALSE(path_is_direct_child_of_scan_root(t.path("a/b"), t.root()));
}

}  // namespace
}  // namespace clearvane
