/*
 * Replaces a file's content in one visible step. The constructor creates a uniquely named
 * temporary file in the target's folder, write() gathers bytes in buffer_, and commit() drains
 * that buffer, forces the data to disk, closes the file and renames it over the target, in that
 * order. The handle and committed_ tell the destructor what is left to clean up when an exception
 * cuts the sequence short. Windows and POSIX differ in the system calls, not in the sequence.
 */
#include "platform/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// A threshold, not a block size: write() drains the buffer once it holds 262144 bytes or more, so
// one large write goes out whole.
constexpr std::size_t WRITE_CHUNK = 256 * 1024;
// Room left in a 255-unit file name for the dot, the random digits and ".tmp".
constexpr std::size_t MAX_NAME_IN_TEMP = 200;
// Only a name that is already taken uses up another attempt; other creation errors are thrown at
// once.
constexpr int CREATE_ATTEMPTS = 64;

[[noreturn]] void throw_error(const char* what, const fs::path& path, std::error_code code) {
    throw fs::filesystem_error(what, path, code);
}

// The engine is seeded once, by the thread-safe initialization of a static; the mutex then guards
// each draw, which changes the engine's state.
std::uint64_t random_number() {
    static std::mutex mutex;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(),
                           device(),
                           device(),
                           device(),
                           static_cast<unsigned>(now),
                           static_cast<unsigned>(now >> 32)};
        return std::mt19937_64(seed);
    }();
    std::lock_guard<std::mutex> lock(mutex);
#ifdef _WIN32
    const auto process = static_cast<std::uint64_t>(GetCurrentProcessId());
#else
    // A forked child continues the parent's sequence; its own id keeps the names apart.
    const auto process = static_cast<std::uint64_t>(::getpid());
#endif
    // The process id lands in bits 40 and up: id 5 flips bits 40 and 42 of the drawn number.
    return engine() ^ (process << 40);
}

// "." + the target's name (shortened) + "." + 16 hex digits + ".tmp", beside the target.
fs::path unique_temporary(const fs::path& target) {
    fs::path::string_type name = target.filename().native();
    // Counted in native units, bytes on POSIX and UTF-16 units on Windows. A 240-unit name is cut
    // to 200, and the temporary name comes to 1 + 200 + 1 + 16 + 4 = 222 units.
    if (name.size() > MAX_NAME_IN_TEMP) name.resize(MAX_NAME_IN_TEMP);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(random_number()));
    fs::path::string_type temp_name(1, '.');
    temp_name += name;
    temp_name += '.';
    // The digits are plain ASCII, so widening them one by one is also correct where paths use
    // wchar_t.
    for (const char* c = digits; *c != '\0'; ++c)
        temp_name += static_cast<fs::path::value_type>(*c);
    for (const char c : std::string_view(".tmp")) temp_name += static_cast<fs::path::value_type>(c);
    return target.parent_path() / fs::path(temp_name);
}

#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

bool retryable_rename_error(DWORD error) {
    // A reader that opened the target without sharing deletion holds it for a moment.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

void rename_over(const fs::path& from, const fs::path& to) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const DWORD error = GetLastError();
        // Attempts 0 to 39 are each followed by a 25 ms pause and attempt 40 throws, so a target
        // that stays held costs about one second.
        if (!retryable_rename_error(error) || attempt >= 40) {
            throw_error("cannot rename file", to,
                        {static_cast<int>(error), std::system_category()});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

#else

std::error_code errno_code(int error) {
    return {error, std::generic_category()};
}

// Makes the rename itself durable. Some file systems refuse to flush a folder; the file's
// content is on the disk already, so that is not treated as a failure.
void flush_folder(const fs::path& folder) {
    // A bare name such as "a.txt" has an empty parent path, which open() would reject; "." names
    // the same folder.
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void rename_over(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw_error("cannot rename file", to, errno_code(errno));
    }
    flush_folder(to.parent_path());
}

#endif

}  // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    // Must come before the loop, because the temporary file is created in this same folder.
    if (target_.has_parent_path()) fs::create_directories(target_.parent_path());
    for (int attempt = 0;; ++attempt) {
        temp_ = unique_temporary(target_);
#ifdef _WIN32
        // CREATE_NEW fails on anything already there, a link or junction included.
        HANDLE handle = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            return;
        }
        const std::error_code code = last_error();
        if (GetLastError() != ERROR_FILE_EXISTS || attempt + 1 >= CREATE_ATTEMPTS) {
            temp_.clear();
            throw_error("cannot create file", target_, code);
        }
#else
        const int fd =
            ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            // A replaced file keeps the permissions it had (a private settings file stays so).
            struct stat existing {};
            if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
                (void)::fchmod(fd_, existing.st_mode & 07777);
            }
            return;
        }
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error != EEXIST || attempt + 1 >= CREATE_ATTEMPTS) {
            temp_.clear();
            throw_error("cannot create file", target_, errno_code(error));
        }
#endif
    }
}

AtomicFile::~AtomicFile() {
    // After a commit the temporary name has already been moved away, so there is nothing to
    // remove.
    if (committed_ || temp_.empty()) return;
#ifdef _WIN32
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    DeleteFileW(temp_.c_str());
#else
    // close_file() resets fd_ to -1, so a commit that fails after closing does not close the
    // descriptor a second time here.
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temp_.c_str());
#endif
}

// The bytes are copied, so the caller's view need not outlive the call. Write errors may surface
// only in a later write() or in commit().
void AtomicFile::write(std::string_view bytes) {
    buffer_.append(bytes.data(), bytes.size());
    if (buffer_.size() >= WRITE_CHUNK) flush_buffer();
}

void AtomicFile::flush_buffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
#ifdef _WIN32
        // WriteFile takes a 32-bit count, so one call is capped at 1 GiB; a 3 GiB buffer needs at
        // least three calls.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), buffer_.data() + done, chunk, &written,
                       nullptr) ||
            written == 0) {
            throw_error("cannot write file", temp_, last_error());
        }
#else
        // The system may accept fewer bytes than offered; done moves on by what was taken and the
        // loop offers the rest.
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk instead
            // of looping forever.
            throw_error("cannot write file", temp_, errno_code(written < 0 ? errno : ENOSPC));
        }
#endif
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void AtomicFile::close_file() {
#ifdef _WIN32
    HANDLE handle = static_cast<HANDLE>(handle_);
    // Given up before anything can throw, so the destructor does not close the handle again.
    handle_ = nullptr;
    if (!FlushFileBuffers(handle)) {
        const std::error_code code = last_error();
        CloseHandle(handle);
        throw_error("cannot flush file", temp_, code);
    }
    if (!CloseHandle(handle)) throw_error("cannot close file", temp_, last_error());
#else
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        // Kept before close(), which could replace the error that fsync reported.
        const int error = errno;
        ::close(fd);
        throw_error("cannot flush file", temp_, errno_code(error));
    }
    if (::close(fd) != 0) throw_error("cannot close file", temp_, errno_code(errno));
#endif
}

// The data must be on the disk before the rename; otherwise a power cut could leave the target's
// name on incomplete content. A `replace` function has to report failure by throwing, because a
// normal return counts as success.
void AtomicFile::commit(const Replace& replace) {
    flush_buffer();
    close_file();
    if (replace) {
        replace(temp_, target_);
    } else {
        rename_over(temp_, target_);
    }
    // Reached only when the rename did not throw; until then the destructor still removes the
    // temporary file.
    committed_ = true;
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace clearvane
