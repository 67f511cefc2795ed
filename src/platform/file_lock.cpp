/*
 * Takes exclusive locks between processes, either on a file the caller has open or on a separate
 * lock file held by an object. lock_file polls with non-blocking attempts until it succeeds, the
 * time is up, or the system reports that locking does not work here. FileLock opens its file, goes
 * through lock_file and keeps the handle; closing it in the destructor gives up the lock.
 */
#include "platform/file_lock.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// The pause between attempts, and so roughly how far a wait can overrun its timeout.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

#ifdef _WIN32
// Far past the end of any log or lock file: Windows byte-range locks are mandatory, so the
// locked byte must be one that no reader or writer ever touches.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;
#endif

}  // namespace

// The first attempt comes before the deadline test, so a timeout of 0 still tries once. The steady
// clock keeps changes of the system time from stretching or cutting the wait.
LockWait lock_file(NativeFile file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
#ifdef _WIN32
        OVERLAPPED where{};
        where.OffsetHigh = LOCK_OFFSET_HIGH;
        if (LockFileEx(static_cast<HANDLE>(file),
                       LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
            return LockWait::locked;
        }
        const DWORD error = GetLastError();
        // These two codes mean that another holder has the range; with any other, waiting would
        // not help.
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            return LockWait::unsupported;
        }
#else
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) return LockWait::locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockWait::unsupported;
#endif
        if (std::chrono::steady_clock::now() >= deadline) return LockWait::timed_out;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

// The range must equal the one locked in lock_file, as Windows releases only an exact match.
void unlock_file(NativeFile file) {
#ifdef _WIN32
    OVERLAPPED where{};
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    UnlockFileEx(static_cast<HANDLE>(file), 0, 1, 0, &where);
#else
    ::flock(file, LOCK_UN);
#endif
}

FileLock::FileLock(const fs::path& lock_file_path, std::chrono::milliseconds timeout) {
#ifdef _WIN32
    HANDLE handle =
        CreateFileW(lock_file_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot open lock file", lock_file_path,
                                   {static_cast<int>(GetLastError()), std::system_category()});
    }
    file_ = handle;
#else
    // O_NOFOLLOW makes the open fail when the last component is a link. O_CLOEXEC keeps a program
    // started by this one from inheriting the descriptor, which would hold the lock beyond this
    // object's life.
    file_ = ::open(lock_file_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file_ < 0) {
        throw fs::filesystem_error("cannot open lock file", lock_file_path,
                                   {errno, std::generic_category()});
    }
#endif
    // Only a timeout is an error; unsupported goes on without a lock. The handle is closed by hand
    // before the throw because a constructor that throws never runs its own destructor.
    if (lock_file(file_, timeout) == LockWait::timed_out) {
#ifdef _WIN32
        CloseHandle(static_cast<HANDLE>(file_));
#else
        ::close(file_);
#endif
        throw fs::filesystem_error("another Clearvane process keeps the lock", lock_file_path,
                                   std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

FileLock::~FileLock() {
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(file_));
#else
    ::close(file_);
#endif
}

}  // namespace clearvane
