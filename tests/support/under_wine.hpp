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

}  // namespace clearvane::testing
