#include <iostream>

#include "ui/desktop_entry.hpp"

namespace clearvane {

// Built when the desktop layer is switched off: only the command line exists.
int run_desktop_application(int, char**) {
    std::cerr << "This build of Clearvane has no desktop window; use --scan-json <folder>.\n";
    return 0;
}

}  // namespace clearvane
