#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace clearvane {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The wall clock every storage file time comes from; tests replace it. An empty function
// restores the system clock.
void set_wall_clock(WallClock clock);
std::chrono::system_clock::time_point wall_clock_now();

// "2026-03-01T09:15:02+00:00"
std::string utc_iso_timestamp(std::chrono::system_clock::time_point when);
// Local time without offset: "2026-03-01T10:15:02"
std::string local_iso_timestamp(std::chrono::system_clock::time_point when);
// UTC for names of kept files: "20260301T091502Z"
std::string utc_file_stamp(std::chrono::system_clock::time_point when);

// Local time for generated file names: "20260301_101502"
std::string local_file_stamp(std::chrono::system_clock::time_point when);

}  // namespace clearvane
