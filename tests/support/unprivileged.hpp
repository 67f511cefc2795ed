#pragma once

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include "support/forked.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

// Runs `body` in this process, or in a child that has dropped to an unprivileged user when
// the tests run as root (who ignores permission bits); returns body's result or the child's
// exit status (90: could not drop privileges, 91: body threw, 92: child did not exit in time).
template <typename Body>
int run_unprivileged(const TempTree& t, Body body) {
    if (::geteuid() != 0) return body();
    ::chmod(t.root().c_str(), 0755);
    return run_forked([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; }, body);
}

}  // namespace clearvane::testing

#endif
