#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/desktop_entry.hpp"
#include "platform/console.hpp"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "platform/path_text.hpp"
#endif

namespace {

std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    // The narrow argv is in the ANSI code page; take the wide command line instead.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        args.push_back(clearvane::path_to_text(std::filesystem::path(wide[i])));
    }
    if (wide != nullptr) LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    clearvane::use_readable_error_stream();
    return clearvane::clearvane_main(
        process_arguments(argc, argv), std::cout, std::cerr,
        [argc, argv]() { return clearvane::run_desktop_application(argc, argv); });
}
