/*
 * Sends exceptions that nothing else caught to the crash log. The terminate handler and
 * GuardedApplication::notify() both go through write_crash_entry(); the first then ends the
 * process, while the second lets the event loop go on.
 */
#include "ui/crash_handler.hpp"

#include <QMessageBox>
#include <QThread>

#include "storage/activity_log.hpp"

namespace clearvane::ui {

namespace {

void write_crash_entry(std::exception_ptr error) {
    std::string type_name = "unknown exception";
    std::string message;
    try {
        // Rethrowing is the way to reach the type and message behind an exception_ptr. A null
        // pointer, as when terminate runs without an exception, keeps the defaults.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        type_name = exception_type_name(caught);
        message = caught.what();
    } catch (...) {
    }
    log_exception(type_name, message, current_stack_trace());
}

[[noreturn]] void terminate_handler() {
    write_crash_entry(std::current_exception());
    // A terminate handler must not return.
    std::abort();
}

}  // namespace

void install_crash_handler() {
    std::set_terminate(terminate_handler);
    set_crash_notifier([](const std::string& text) {
        // A box needs the user-interface thread; elsewhere the crash log alone must do.
        if (QApplication::instance() == nullptr ||
            QThread::currentThread() != QApplication::instance()->thread()) {
            return;
        }
        QMessageBox::critical(nullptr, QStringLiteral("Clearvane"), QString::fromStdString(text));
    });
}

void report_uncaught_exception(std::exception_ptr error) {
    write_crash_entry(std::move(error));
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_uncaught_exception(std::current_exception());
        // Reports the event as not handled.
        return false;
    }
}

}  // namespace clearvane::ui
