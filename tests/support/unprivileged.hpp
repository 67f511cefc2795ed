#pragma once

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_tree.hpp"

namespace clearvane::testing {

// Runs `body` in this process, or in a child that has dropped to an unprivileged user when
// the tests run as root (who ignores permission bits); returns body's result or the child's
// exit status (90: could not drop privileges, 91: body threw, 92: child did not exit).
template <typename Body>
int run_unprivileged(const TempTree& t, Body body) {
    if (::geteuid() != 0) return body();
    ::chmod(t.root().c_str(), 0755);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(90);
        int status = 91;
        try {
            status = body();
        } catch (...) {
        }
        std::_Exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

}  // namespace clearvane::testing

#endif
