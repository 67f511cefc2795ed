/*
 * Turns an exception's type and the current call stack into readable text for a report, with full
 * results only where glibc is available.
 */
#include "ui/exception_report.hpp"

#include <cstdlib>
#include <typeinfo>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace clearvane::ui {

namespace {

std::string demangle(const char* name) {
#if defined(__GLIBC__)
    int status = 0;
    // The returned buffer is allocated with malloc, hence free(). On failure the raw name is
    // returned.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr) {
        std::string result(readable);
        std::free(readable);
        return result;
    }
#endif
    return name;
}

}  // namespace

std::string exception_type_name(const std::exception& error) {
    // typeid on a reference gives the thrown object's own class, not std::exception.
    return demangle(typeid(error).name());
}

std::string current_stack_trace() {
#if defined(__GLIBC__)
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    std::string trace = "Stack (most recent call first):\n";
    // Starts at 1 because frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        trace += "  ";
        trace += symbols[i];
        trace += '\n';
    }
    // One block holds the array and its strings, so a single free() is enough.
    std::free(symbols);
    return trace;
#else
    return {};
#endif
}

}  // namespace clearvane::ui
