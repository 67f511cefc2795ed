#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "storage/activity_log.hpp"
#include "storage/timestamps.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

// Points the data folder at a temporary home and pins the wall clock, so that no test touches
// the real home folder and every written time is known.
class StorageTest : public ::testing::Test {
  protected:
    StorageTest()
        : home_(tree_.dir("home")),
          env_home_("HOME", home_.string()),
          env_profile_("USERPROFILE", home_.string()),
          env_local_("LOCALAPPDATA", (home_ / "AppData" / "Local").string()),
          env_tz_("TZ", "UTC") {
        set_wall_clock([] { return fixed_time(); });
    }
    ~StorageTest() override { set_wall_clock({}); }

    // 2026-03-01T09:15:02Z
    static std::chrono::system_clock::time_point fixed_time() {
        using namespace std::chrono;
        return sys_days{year{2026} / March / 1} + hours{9} + minutes{15} + seconds{2};
    }

    std::filesystem::path data_dir() const {
#ifdef _WIN32
        return home_ / "AppData" / "Local" / "Clearvane";
#else
        return home_ / ".clearvane";
#endif
    }

    TempTree tree_;
    std::filesystem::path home_;
    ScopedEnv env_home_;
    ScopedEnv env_profile_;
    ScopedEnv env_local_;
    ScopedEnv env_tz_;
};

// The activity log of the temporary data folder, and records as the program writes them.
class ActivityLogFixture : public StorageTest {
  protected:
    std::filesystem::path log_path() const {
        return data_dir() / "logs" / "clearvane_events.jsonl";
    }

    void write_log(const std::string& content) {
        std::filesystem::create_directories(log_path().parent_path());
        std::ofstream(log_path(), std::ios::binary) << content;
    }

    static EventRecord record(const std::string& kind, const nlohmann::ordered_json& payload) {
        return nlohmann::ordered_json{{"timestamp", "2026-03-01T09:15:02+00:00"},
                                      {"app", "Clearvane"},
                                      {"version", "1.0.1"},
                                      {"event_type", kind},
                                      {"payload", payload}};
    }
};

}  // namespace clearvane::testing
