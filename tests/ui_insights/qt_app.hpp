#pragma once

#include <QApplication>

#include "support/headless_app.hpp"

namespace clearvane::testing {

// One application object for the whole test program, never destroyed (as in ui_tests).
inline QApplication& qt_app() {
    static QApplication* app = new_headless_app("ui_insights_tests");
    return *app;
}

}  // namespace clearvane::testing
