#pragma once

// The desktop layer (Qt) is a library of its own that the entry point loads only
// when it starts the window, so the command-line scan never maps Qt.

#ifdef _WIN32
#define CLEARVANE_DESKTOP_EXPORT __declspec(dllexport)
#define CLEARVANE_DESKTOP_MODULE_NAME L"clearvane_desktop.dll"
#else
#define CLEARVANE_DESKTOP_EXPORT __attribute__((visibility("default")))
#define CLEARVANE_DESKTOP_MODULE_NAME "libclearvane_desktop.so"
#endif

#define CLEARVANE_DESKTOP_ENTRY_SYMBOL "clearvane_desktop_main"

extern "C" {
using ClearvaneDesktopMain = int (*)(int argc, char** argv);
}
