#pragma once

namespace clearvane {

// Starts the desktop application and runs its event loop; returns when the main
// window has closed.
int run_desktop_application(int argc, char** argv);

}  // namespace clearvane
