#pragma once

#include <QApplication>
#include <QtGlobal>

namespace clearvane::testing {

// A test program's one application object, headless. CTest asks for the offscreen platform
// through QT_QPA_PLATFORM, but Wine hands no QT_* variable of the Linux environment to a
// Windows program: there the program would open real windows without a display (Qt then
// recurses on the failed window until the stack overflows). Without the variable the
// platform is named on the command line; a variable that arrives still wins.
inline QApplication* new_headless_app(const char* program_name) {
    static char name[64] = {};
    static char platform_option[] = "-platform";
    static char offscreen[] = "offscreen";
    qstrncpy(name, program_name, sizeof name);
    static char* argv[] = {name, nullptr, nullptr, nullptr};
    static int argc = 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        argv[1] = platform_option;
        argv[2] = offscreen;
        argc = 3;
    }
    return new QApplication(argc, argv);
}

}  // namespace clearvane::testing
