/*
 * Checks that the data folder, manifests folder and settings file sit in a Clearvane folder under
 * LOCALAPPDATA, and that the home folder takes over when that variable is empty or unset. Both
 * bases are temporary folders.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/data_dirs.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(WindowsDataFolder, LivesUnderLocalAppDataOrElseTheHomeFolder) {
    TempTree tree;
    const fs::path local = tree.dir("Local");
    const fs::path home = tree.dir("Profile");
    testing::ScopedEnv set_home("USERPROFILE", path_to_text(home));
    {
        testing::ScopedEnv set_local("LOCALAPPDATA", path_to_text(local));
        EXPECT_EQ(app_data_dir_location(), local / L"Clearvane");
        EXPECT_EQ(manifests_dir(), local / L"Clearvane" / L"manifests");
        EXPECT_TRUE(fs::is_directory(local / L"Clearvane" / L"manifests"));
        EXPECT_EQ(settings_file_path(), local / L"Clearvane" / L"settings.json");
    }
    // Set but empty, then unset: both fall back to the home folder.
    const auto saved = get_env("LOCALAPPDATA");
    // Set through Win32 directly; the next assertion proves the variable reads back as present but
    // empty, a different state from the unset one tested below.
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", L""));
    ASSERT_EQ(get_env("LOCALAPPDATA"), std::optional<std::string>(""));
    EXPECT_EQ(app_data_dir_location(), home / L"Clearvane");
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
    EXPECT_EQ(app_data_dir_location(), home / L"Clearvane");
    // No ScopedEnv covers the two calls above, so the value is put back by hand.
    if (saved) SetEnvironmentVariableW(L"LOCALAPPDATA", path_from_text(*saved).c_str());
}

}  // namespace
}  // namespace clearvane
