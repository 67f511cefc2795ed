#include "app/desktop_module.hpp"
#include "ui/desktop_entry.hpp"

// The one symbol the entry point looks up after loading the desktop layer.
extern "C" CLEARVANE_DESKTOP_EXPORT int clearvane_desktop_main(int argc, char** argv) {
    return clearvane::run_desktop_application(argc, argv);
}
