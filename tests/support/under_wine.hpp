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
// Seen under Wine: at 1536 px the risk mix ends cut as "120 low \u2022 45 review \u2026".
inline const char* const WINE_HAS_NO_WINDOWS_FONTS =
    "a fresh Wine prefix has none of Windows' fonts, so text is measured with a fallback "
    "face and the stat card's risk mix does not fit where Segoe UI or the Linux font does";

}  // namespace clearvane::testing
