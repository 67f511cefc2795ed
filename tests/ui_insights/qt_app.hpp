#pragma once

#include <QApplication>

namespace clearvane::testing {

// One application object for the whole test program (offscreen platform from CTest).
inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "ui_insights_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace clearvane::testing
