#pragma once

#include <exception>
#include <string>

#include <QApplication>

#include "ui_core/exception_report.hpp"

namespace clearvane::ui {

// Routes uncaught exceptions to the crash log: std::set_terminate for failures outside
// the event loop, and a message box naming the crash log.
void install_crash_handler();

// Writes a crash entry for an exception caught at the top of an event handler.
void report_uncaught_exception(std::exception_ptr error);

// The application object: exceptions escaping an event handler reach the crash log
// instead of ending the process.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace clearvane::ui
