#pragma once

#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace clearvane::testing {

// Runs `body` in a forked child once `prepare` has set the child up. Returns body's result,
// 90 when prepare failed, 91 when body threw, 92 when the child did not exit normally
// within 120 s (it is then killed).
template <typename Prepare, typename Body>
int run_forked(Prepare prepare, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!prepare()) std::_Exit(90);
        int status = 91;
        try {
            status = body();
        } catch (...) {
        }
        std::_Exit(status);
    }
    int status = 0;
    for (int waited_ms = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
        if (waited_ms >= 120000) {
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
