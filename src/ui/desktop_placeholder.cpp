/*
 * Prints a hint to standard error in place of a desktop window.
 */
#include <iostream>

#include "app/desktop_entry.hpp"

namespace clearvane {

int run_desktop_application(int, char**) {
    std::cerr << "The Clearvane desktop window is not built yet; use --scan-json <folder>.\n";
    return 0;
}

}  // namespace clearvane
