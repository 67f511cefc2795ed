#pragma once

#include <exception>
#include <string>

#include <QApplication>

namespace clearvane::ui {

// The readable type name of an exception object.
std::string exception_type_name(const std::exception& error);

// The calling thread's stack as far as the platform reports it, one frame a line;
// empty where no trace is available.
std::string current_stack_trace();

// Routes uncaught exceptions to the crash log: std::set_terminate for failures outside
// the event loop, and a message box naming the crash log.
void install_crash_handler();

// Writes a crash entry for an exception caught at the top of an event handler.
void report_uncaught_exception(std::exception_ptr error);

// The application object: exceptions escaping an event handler reach the crash log
// instead of ending the process.
class ClearvaneApplication : public QApplication {
  public:
    ClearvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace clearvane::ui
