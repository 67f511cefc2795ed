#pragma once

#ifndef _WIN32

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

#include "support/forked.hpp"

namespace clearvane::testing {

// Runs `body` in a child process in which no file may grow beyond `limit` bytes: a write
// past it fails with EFBIG (or comes back short), the way a full disk makes it fail.
// Returns what run_forked returns.
template <typename Body>
int run_with_file_size_limit(std::uint64_t limit, Body body) {
    return run_forked(
        [limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit cap = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            return ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
        },
        body);
}

}  // namespace clearvane::testing

#endif
