#pragma once

#include <chrono>
#include <filesystem>

namespace clearvane {

#ifdef _WIN32
using NativeFile = void*;  // HANDLE
#else
using NativeFile = int;
#endif

enum class LockWait {
    locked,       // the exclusive lock is held now
    timed_out,    // another holder kept it for the whole wait
    unsupported,  // the file system has no advisory locks (some network shares)
};

// Waits at most `timeout` for an exclusive advisory lock on an open file: flock on POSIX,
// LockFileEx on Windows (on a byte range far beyond any content, so that reads and writes of
// the file itself are never blocked). The lock ends when the file is closed or unlock_file is
// called. Every Clearvane process takes the same lock, so they exclude one another.
LockWait lock_file(NativeFile file, std::chrono::milliseconds timeout);
void unlock_file(NativeFile file);

// An exclusive lock on a lock file (created when missing, never through a link), held for the
// object's lifetime. Serialises one kind of update between processes, such as saving the
// settings. Throws std::filesystem::filesystem_error when the lock file cannot be opened or
// another process keeps the lock longer than `timeout`; a file system without locks is used
// without one.
class FileLock {
  public:
    FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    NativeFile file_;
};

}  // namespace clearvane
