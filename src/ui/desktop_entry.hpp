#pragma once

namespace clearvane {

// Starts the desktop application and runs its event loop; returns when the main
// window has closed. The desktop layer defines it; the program (src/app) calls it, linked in
// or from the desktop module it loads.
int run_desktop_application(int argc, char** argv);

}  // namespace clearvane
