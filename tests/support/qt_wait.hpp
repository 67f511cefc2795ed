#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

namespace clearvane::testing {

// The one application object of a test program that needs no widgets; never destroyed, since
// tearing it down after main() has returned races Qt's own thread-local storage.
inline QCoreApplication& core_app() {
    static int argc = 1;
    static char name[] = "clearvane_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// How long a test waits for a worker by default: far above what a busy machine or the thread
// sanitizer needs, so that only a result that never comes fails.
inline constexpr int WAIT_TIMEOUT_MS = 20000;

// Runs the event loop until `condition` holds; false when the time is up first.
inline bool wait_until(const std::function<bool()>& condition, int timeout_ms = WAIT_TIMEOUT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace clearvane::testing
