/*
 * Builds text for an error report: the type name of an exception and the calling thread's stack.
 * Platform branches are picked at compile time; without one, the raw type name or an empty string
 * comes back. The library macros tested below are defined by standard headers, so the plain
 * includes must come first.
 */
#include "ui_core/exception_report.hpp"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
#elif defined(_WIN32)
#include <windows.h>

#include <filesystem>

#include "platform/path_text.hpp"
#endif

namespace clearvane::ui {

namespace {

std::string demangle(const char* name) {
#if defined(__GLIBCXX__)
    int status = 0;
    // With a null buffer the result is allocated by malloc, so it is copied and then freed here.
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
    // std::exception is polymorphic, so typeid through the reference names the object's dynamic
    // type, not the base.
    return demangle(typeid(error).name());
}

std::string current_stack_trace() {
#if defined(__GLIBC__)
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    std::string trace = "Stack (most recent call first):\n";
    // Frame 0 is this function itself and is left out.
    for (int i = 1; i < count; ++i) {
        trace += "  ";
        trace += symbols[i];
        trace += '\n';
    }
    // The strings share one block with the array, so this single free releases both.
    std::free(symbols);
    return trace;
#elif defined(_WIN32)
    // Module and offset of each frame: a release build carries no symbols, and these
    // two find the place again with the matching build's map or debugger.
    void* frames[64];
    const USHORT count = CaptureStackBackTrace(1, 64, frames, nullptr);
    std::string trace = "Stack (most recent call first):\n";
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        // If no module owns the address, the name stays "?" and the null module turns the offset
        // into the absolute address.
        wchar_t path[MAX_PATH] = L"?";
        const auto flags =
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
        if (GetModuleHandleExW(flags, static_cast<LPCWSTR>(frames[i]), &module)) {
            GetModuleFileNameW(module, path, MAX_PATH);
        }
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<const char*>(frames[i]) -
                                                      reinterpret_cast<const char*>(module)));
        trace += "  " + path_to_text(std::filesystem::path(path).filename()) + offset + "\n";
    }
    return trace;
#else
    return {};
#endif
}

}  // namespace clearvane::ui
