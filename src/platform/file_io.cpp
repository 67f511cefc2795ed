/*
 * Reads whole files up to a size cap, reads byte ranges from a file kept open, and appends records
 * to a log shared by several writers. Each of the three jobs has a Windows and a POSIX branch that
 * keep to the same results. Handles belong to small objects whose destructors close them, so early
 * returns leak nothing. The append path runs in a fixed order: open, lock, measure the size,
 * write, and on a partial write roll back to the measured size. The lock functions come from
 * file_lock.
 */
#include "platform/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/file_lock.hpp"

namespace clearvane {

namespace fs = std::filesystem;

// The result starts out as failed, so the branches that set only a reason rely on that default.
// Windows checks the path first and then opens it; POSIX opens first and examines the descriptor,
// so there the file examined is the file read.
FileReadResult read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
    FileReadResult result;
    try {
#ifdef _WIN32
        // This status call follows links, so a dangling link ends up as missing. A missing file
        // can show up either as a not-found status without an error or as
        // no_such_file_or_directory, and both count as missing; any other error means failed.
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            const bool missing = !ec || ec == std::errc::no_such_file_or_directory;
            result.state = missing ? FileReadState::missing : FileReadState::failed;
            result.reason = missing ? "the file does not exist" : ec.message();
            return result;
        }
        if (!fs::is_regular_file(status)) {
            result.state = FileReadState::not_regular;
            result.reason = "not a regular file";
            return result;
        }
        // Delete sharing, so a writer can rename a new version over the file meanwhile; a file
        // that is being replaced this very moment refuses to open for a moment, so that is
        // tried again for a short while.
        HANDLE handle = INVALID_HANDLE_VALUE;
        // Fifty tries with 5 ms pauses wait about a quarter of a second in total. The pause also
        // follows the last try.
        for (int attempt = 0; attempt < 50; ++attempt) {
            handle = CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) break;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                result.state = FileReadState::missing;
                result.reason = "the file does not exist";
                return result;
            }
            // Just these three errors are worth another try. A lasting denial of access looks the
            // same as a brief one, so it uses up all the tries before the read is reported as
            // failed.
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                error != ERROR_LOCK_VIOLATION) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (handle == INVALID_HANDLE_VALUE) {
            result.reason = "the file could not be opened";
            return result;
        }
        // Closes the handle on every way out from here on, including an exception thrown while the
        // content grows.
        struct Closer {
            HANDLE handle;
            ~Closer() { CloseHandle(handle); }
        } closer{handle};
#else
        // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of hanging,
        // and the type check below then turns it away. O_NOCTTY keeps a terminal at this path from
        // becoming the controlling terminal.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            const int error = errno;
            // ENOTDIR means that a parent component is no folder, as for "a.txt/b" where a.txt is
            // a file, so nothing can exist at the path.
            const bool missing = error == ENOENT || error == ENOTDIR;
            result.state = missing ? FileReadState::missing : FileReadState::failed;
            result.reason = missing ? "the file does not exist" : std::strerror(error);
            return result;
        }
        struct stat sb {};
        if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
            ::close(fd);
            result.state = FileReadState::not_regular;
            result.reason = "not a regular file";
            return result;
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
#endif
        std::string bytes;
        char buffer[65536];
        // Reads until end of file rather than trusting a size taken beforehand, so a file that
        // grows or shrinks meanwhile is still handled and still held to the cap.
        for (;;) {
#ifdef _WIN32
            DWORD got = 0;
            if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
                result.reason = "the file could not be read";
                return result;
            }
            if (got == 0) break;
#else
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A signal arrived before any data was read; nothing is lost by asking again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.reason = std::strerror(errno);
                return result;
            }
            if (got == 0) break;
#endif
            bytes.append(buffer, static_cast<std::size_t>(got));
            // Checked after each chunk, which bounds memory use to the cap plus one buffer of
            // content. With max_bytes 100, a file of 100 bytes passes and one of 101 is too_large.
            if (bytes.size() > max_bytes) {
                result.state = FileReadState::too_large;
                result.reason = "larger than " + std::to_string(max_bytes) + " bytes";
                return result;
            }
        }
        // Reached only at end of file. The content is handed over just here, so a failed or
        // oversized read leaves result.bytes empty instead of holding a part.
        result.state = FileReadState::ok;
        result.bytes = std::move(bytes);
    } catch (const std::exception& error) {
        // Mainly for running out of memory while the content grows; the caller gets a failed
        // result instead of an exception.
        result.state = FileReadState::failed;
        result.reason = error.what();
    }
    return result;
}

#ifdef _WIN32

// Pipes, consoles and folders are turned away through the open handle. The size is taken once here
// and is not updated when the file changes later.
std::optional<RandomAccessFile> RandomAccessFile::open(const fs::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    FILE_STANDARD_INFO info{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) ||
        info.Directory) {
        CloseHandle(handle);
        return std::nullopt;
    }
    RandomAccessFile file;
    file.handle_ = handle;
    file.size_ = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    return file;
}

// The source gives up its handle, so that just one object closes it. A moved-from object may only
// be destroyed or assigned to.
RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_) {
    other.handle_ = nullptr;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
    // Without this test a self-assignment would close the handle and then keep the closed value.
    if (this != &other) {
        if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        size_ = other.size_;
        other.handle_ = nullptr;
    }
    return *this;
}

RandomAccessFile::~RandomAccessFile() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

// Loops because one ReadFile call may return less than asked for. On false, `out` still has the
// full length but only its front part was filled, so its content must not be used. A length of 0
// succeeds without a read.
bool RandomAccessFile::read_at(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED where{};
        // The offset travels in two 32-bit halves: 5 GiB, or 5368709120, becomes OffsetHigh 1 and
        // Offset 1073741824. Passing it with each call makes the read independent of the current
        // file position.
        const std::uint64_t at = offset + done;
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        // ReadFile takes a 32-bit count, so long reads go in pieces of at most 1 GiB; 3 GiB needs
        // at least three.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out.data() + done, chunk, &got, &where) ||
            got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

#else

// Opened without blocking and checked through the descriptor, as in read_regular_file, so that the
// checked file is also the one read later.
std::optional<RandomAccessFile> RandomAccessFile::open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    RandomAccessFile file;
    file.fd_ = fd;
    file.size_ = static_cast<std::uint64_t>(sb.st_size);
    return file;
}

// -1 marks the source as empty, which its destructor and a later assignment test for before
// closing.
RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before it is overwritten, since nothing else refers to it.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

RandomAccessFile::~RandomAccessFile() {
    if (fd_ >= 0) ::close(fd_);
}

// pread leaves the shared file position alone, so concurrent reads through one object do not
// disturb each other's offsets. Reaching the end of the file before `length` bytes returns false,
// with `out` only partly filled.
bool RandomAccessFile::read_at(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

#endif

namespace {

// How long a record waits for another writer's record before it goes out unlocked.
constexpr auto LOG_LOCK_WAIT = std::chrono::milliseconds(2000);

#ifdef _WIN32

// Owns the log's handle for one append_log_line call. Both platform versions offer the same
// methods, so that append_log_line needs no branches beyond the line ending.
struct LogFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~LogFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    // OPEN_ALWAYS creates a missing log and keeps the content of an existing one. When the type
    // test fails, the handle stays stored and the destructor closes it.
    bool open(const fs::path& path) {
        handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
    }
    NativeFile native() const { return handle; }
    std::optional<std::uint64_t> size() const {
        LARGE_INTEGER value;
        if (!GetFileSizeEx(handle, &value)) return std::nullopt;
        return static_cast<std::uint64_t>(value.QuadPart);
    }
    bool regular() const {
        FILE_ATTRIBUTE_TAG_INFO info{};
        return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) &&
               (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    // Gives nothing both on an error and when the offset lies at or past the end.
    std::optional<char> byte_at(std::uint64_t offset) const {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        char byte = 0;
        DWORD got = 0;
        if (!ReadFile(handle, &byte, 1, &got, &where) || got != 1) return std::nullopt;
        return byte;
    }
    // Appends at the end of the file whatever its size is now: one WriteFile call.
    std::int64_t append(std::string_view bytes) {
        OVERLAPPED where{};
        where.Offset = 0xFFFFFFFF;
        where.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        // Caps one call at 1 GiB to fit the 32-bit count; the caller sees a short write and sends
        // the rest.
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handle, bytes.data(), size, &written, &where)) return -1;
        return static_cast<std::int64_t>(written);
    }
    bool truncate(std::uint64_t size) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
    }
};

#else

// Read access is needed next to write access because byte_at looks at the last byte of the log.
struct LogFile {
    int fd = -1;
    ~LogFile() {
        if (fd >= 0) ::close(fd);
    }
    bool open(const fs::path& path) {
        // O_NONBLOCK: a FIFO in the log's place must not hold the program up.
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        return fd >= 0 && regular();
    }
    NativeFile native() const { return fd; }
    bool regular() const {
        struct stat sb {};
        return ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
    }
    std::optional<std::uint64_t> size() const {
        struct stat sb {};
        if (::fstat(fd, &sb) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(sb.st_size);
    }
    std::optional<char> byte_at(std::uint64_t offset) const {
        char byte = 0;
        if (::pread(fd, &byte, 1, static_cast<off_t>(offset)) != 1) return std::nullopt;
        return byte;
    }
    // O_APPEND places the bytes at the end of the file as it is at the moment of the write.
    std::int64_t append(std::string_view bytes) {
        // Only an interruption before the first byte is retried here. A short write goes back to
        // the caller, which decides by its lock whether to continue.
        for (;;) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            return written;
        }
    }
    bool truncate(std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
};

#endif

}  // namespace

// Builds the complete text first, so that it normally goes out in a single append. The rollback at
// the end depends on the size read under the lock.
bool append_log_line(const fs::path& path, std::string_view line) {
#ifdef _WIN32
    const std::string_view line_end = "\r\n";
#else
    const std::string_view line_end = "\n";
#endif
    LogFile file;
    if (!file.open(path) || !file.regular()) return false;
    // A timeout and a file system without locks are treated alike: the record is still written,
    // but without continuing a short write and without a rollback.
    const bool locked = lock_file(file.native(), LOG_LOCK_WAIT) == LockWait::locked;
    // Declared after `file`, so it is destroyed first and unlocks while the handle is still open.
    struct Unlock {
        const LogFile& file;
        bool locked;
        ~Unlock() {
            if (locked) unlock_file(file.native());
        }
    } unlock{file, locked};

    // Must come after the lock attempt: a size read earlier could already be out of date when a
    // waiting writer gets its turn, and both the last-byte test and the rollback build on it.
    const std::optional<std::uint64_t> old_size = file.size();
    if (!old_size) return false;
    std::string text;
    if (*old_size > 0) {
        const std::optional<char> last = file.byte_at(*old_size - 1);
        // An unreadable last byte counts as an unfinished line: a blank line costs nothing.
        if (!last || *last != '\n') text = line_end;
    }
    text += line;

    std::size_t done = 0;
    while (done < text.size()) {
        // Each round sends what is left: if 4 of 10 bytes went out, the next one starts at byte 4.
        const std::int64_t written = file.append(std::string_view(text).substr(done));
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
        // Without the lock another writer may have appended after our first part.
        if (!locked) break;
    }
    if (done == text.size()) return true;
    // Our part is removed only while every other Clearvane writer waits for the lock and
    // the file holds exactly what it held plus our bytes.
    if (done > 0 && locked) {
        // Example: the log held 100 bytes and 4 of 10 were written before an error. A size of 104
        // now means nobody else appended, and the file is cut back to 100. At 130 it is left as it
        // is.
        const std::optional<std::uint64_t> now = file.size();
        if (now && *now == *old_size + done) file.truncate(*old_size);
    }
    return false;
}

}  // namespace clearvane
