#include "ui/crash_handler.hpp"

#include <cstdlib>
#include <typeinfo>

#include <QMessageBox>
#include <QThread>

#include "storage/activity_log.hpp"

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace clearvane::ui {

namespace {

std::string demangle(const char* name) {
#if defined(__GLIBC__)
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr) {
        std::string result(readable);
        std::free(readable);
        return result;
    }
#endif
    return name;
}

void write_crash_entry(std::exception_ptr error) {
    std::string type_name = "unknown exception";
    std::string message;
    try {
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
    std::abort();
}

}  // namespace

std::string exception_type_name(const std::exception& error) {
    return demangle(typeid(error).name());
}

std::string current_stack_trace() {
#if defined(__GLIBC__)
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    std::string trace = "Stack (most recent call first):\n";
    for (int i = 1; i < count; ++i) {
        trace += "  ";
        trace += symbols[i];
        trace += '\n';
    }
    std::free(symbols);
    return trace;
#else
    return {};
#endif
}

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

ClearvaneApplication::ClearvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ClearvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_uncaught_exception(std::current_exception());
        return false;
    }
}

}  // namespace clearvane::ui
