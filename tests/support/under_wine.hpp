#pragma once

// What a test of the desktop layer cannot do under Wine, for its GTEST_SKIP().

#ifdef _WIN32
#include "host_links.hpp"
#endif

namespace clearvane::testing {

#ifndef _WIN32
inline bool running_under_wine() {
    return false;
}
#endif

inline const char* const WINE_MAKES_NO_LINKS =
    "Wine cannot create Windows symbolic links; the link gate runs under Wine in "
    "windows_tests and here on Linux";
inline const char* const WINE_OFFSCREEN_CLOSE =
    "under Wine a window of the offscreen platform gets no close event from close(); the "
    "real window closes there (scripts/check_package_windows.sh closes it)";
inline const char* const WINE_OFFSCREEN_ACTIVATION =
    "under Wine a window of the offscreen platform never becomes the active window, so "
    "keys cannot be sent to it; scripts/wine_window_e2e.sh types into the real window";

}  // namespace clearvane::testing
