#pragma once

#ifndef _WIN32

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace clearvane::testing {

// Runs `body` in a child process in which no file may grow beyond `limit` bytes: a write
// past it fails with EFBIG (or comes back short), the way a full disk makes it fail.
// Returns body's result, or 91 when it threw, 92 when the child did not exit normally
// within 30 s.
template <typename Body>
int run_with_file_size_limit(std::uint64_t limit, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit cap = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) std::_Exit(90);
        int status = 91;
        try {
            status = body();
        } catch (...) {
        }
        std::_Exit(status);
    }
    // The body is a few writes; a child that is still running after 30 s is ended.
    int status = 0;
    for (int waited_ms = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
        if (waited_ms >= 30000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return 92;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

}  // namespace clearvane::testing

#endif
