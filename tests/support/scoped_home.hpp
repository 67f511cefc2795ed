#pragma once

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

// Where the program's data folder lies inside a home folder: ~/.clearvane, or
// %LOCALAPPDATA%\Clearvane on Windows with LOCALAPPDATA at the home's AppData\Local.
#ifdef _WIN32
inline const std::string DATA_FOLDER_IN_HOME = "AppData/Local/Clearvane";
#else
inline const std::string DATA_FOLDER_IN_HOME = ".clearvane";
#endif

// Points HOME, USERPROFILE and LOCALAPPDATA into a test's own home folder for its lifetime,
// so the settings, logs and manifests it writes never touch the real ones.
class ScopedHome {
  public:
    explicit ScopedHome(const std::filesystem::path& home)
        : home_(home),
          home_env_("HOME", path_to_text(home)),
          profile_env_("USERPROFILE", path_to_text(home)),
          local_env_("LOCALAPPDATA", path_to_text(home / "AppData" / "Local")) {}

    std::filesystem::path data_dir() const { return home_ / DATA_FOLDER_IN_HOME; }

  private:
    std::filesystem::path home_;
    ScopedEnv home_env_;
    ScopedEnv profile_env_;
    ScopedEnv local_env_;
};

}  // namespace clearvane::testing
