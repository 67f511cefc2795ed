#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "platform/console.hpp"
#include "ui/desktop_entry.hpp"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "platform/path_text.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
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

#ifdef _WIN32
// Started from Explorer or the Start menu, a console program gets a console window of
// its own: the desktop window lets it go, so no empty console stays open beside it. A
// console shared with the shell that started the program stays as it is.
void release_own_console() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}
#else
// A standard stream that was closed by the caller keeps its number taken by a
// read-only /dev/null: nothing the scan opens can land there, and a write to it
// fails as a write to a closed stream should.
void reserve_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int placeholder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
}
#endif

int start_desktop(int argc, char** argv) {
#ifdef _WIN32
    release_own_console();
#endif
    return clearvane::run_desktop_application(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    reserve_closed_standard_streams();
#endif
    std::ios::sync_with_stdio(false);
    clearvane::use_readable_error_stream();
    return clearvane::clearvane_main(process_arguments(argc, argv), std::cout, std::cerr,
                                     [argc, argv]() { return start_desktop(argc, argv); });
}
