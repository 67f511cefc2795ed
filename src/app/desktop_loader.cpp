#include <iostream>
#include <string>

#include "app/desktop_module.hpp"
#include "ui/desktop_entry.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace clearvane {

namespace {

int report_missing_desktop(const std::string& why) {
    std::cerr << "clearvane: the desktop window could not be started (" << why
              << "); --scan-json <folder> still works.\n";
    return 1;
}

}  // namespace

#ifdef _WIN32

int run_desktop_application(int argc, char** argv) {
    // Beside the executable only: never from the current folder or the search path.
    wchar_t exe[32768];
    const DWORD length = GetModuleFileNameW(nullptr, exe, 32768);
    if (length == 0 || length >= 32768) return report_missing_desktop("own path unknown");
    std::wstring path(exe, length);
    path.erase(path.find_last_of(L"\\/") + 1);
    path += CLEARVANE_DESKTOP_MODULE_NAME;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return report_missing_desktop("clearvane_desktop.dll not loaded");
    auto entry = reinterpret_cast<ClearvaneDesktopMain>(
        reinterpret_cast<void*>(GetProcAddress(module, CLEARVANE_DESKTOP_ENTRY_SYMBOL)));
    if (entry == nullptr) return report_missing_desktop("clearvane_desktop.dll has no entry");
    return entry(argc, argv);
}

#else

int run_desktop_application(int argc, char** argv) {
    // Found through the executable's run path: beside it in the build tree, in
    // ../lib/clearvane once installed. The library stays loaded until exit.
    void* module = ::dlopen(CLEARVANE_DESKTOP_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        return report_missing_desktop(error != nullptr ? error : "not found");
    }
    auto entry =
        reinterpret_cast<ClearvaneDesktopMain>(::dlsym(module, CLEARVANE_DESKTOP_ENTRY_SYMBOL));
    if (entry == nullptr) return report_missing_desktop("no entry point in the desktop library");
    return entry(argc, argv);
}

#endif

}  // namespace clearvane
