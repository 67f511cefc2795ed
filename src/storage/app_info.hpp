/*
 * Holds the program's name, version and publisher; event records carry the first two.
 */
#pragma once

#include <string>

namespace clearvane {

inline const std::string APP_NAME = "Clearvane";
inline const std::string APP_VERSION = "1.0.1";
inline const std::string APP_PUBLISHER = "Orvell LLC";

}  // namespace clearvane
