#include "platform/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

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

[[noreturn]] void throw_error(const char* what, const fs::path& path, std::error_code code) {
    throw fs::filesystem_error(what, path, code);
}

fs::path temporary_beside(const fs::path& path) {
    fs::path temp = path;
    temp += ".tmp";
    return temp;
}

#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

void write_and_flush(const fs::path& temp, std::string_view bytes) {
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw_error("cannot create file", temp, last_error());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            const std::error_code code = last_error();
            CloseHandle(file);
            throw_error("cannot write file", temp, code);
        }
        done += written;
    }
    if (!FlushFileBuffers(file)) {
        const std::error_code code = last_error();
        CloseHandle(file);
        throw_error("cannot flush file", temp, code);
    }
    if (!CloseHandle(file)) throw_error("cannot close file", temp, last_error());
}

void replace_file(const fs::path& temp, const fs::path& path) {
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw_error("cannot rename file", path, last_error());
    }
}

#else

std::error_code errno_code(int error) {
    return {error, std::generic_category()};
}

void write_and_flush(const fs::path& temp, std::string_view bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw_error("cannot create file", temp, errno_code(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            throw_error("cannot write file", temp, errno_code(error));
        }
        done += static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw_error("cannot flush file", temp, errno_code(error));
    }
    if (::close(fd) != 0) throw_error("cannot close file", temp, errno_code(errno));
}

// Makes the rename itself durable. Some file systems refuse to flush a folder; the file's
// content is on the disk already, so that is not treated as a failure.
void flush_folder(const fs::path& folder) {
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void replace_file(const fs::path& temp, const fs::path& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        throw_error("cannot rename file", path, errno_code(errno));
    }
    flush_folder(path.parent_path());
}

#endif

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const fs::path temp = temporary_beside(path);
    try {
        write_and_flush(temp, bytes);
        replace_file(temp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

FileReadResult read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
    FileReadResult result;
    try {
#ifdef _WIN32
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
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            result.reason = "the file could not be opened";
            return result;
        }
#else
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            const int error = errno;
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
        for (;;) {
#ifdef _WIN32
            in.read(buffer, sizeof buffer);
            const std::streamsize got = in.gcount();
            if (in.bad()) {
                result.reason = "the file could not be read";
                return result;
            }
            if (got <= 0) break;
#else
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.reason = std::strerror(errno);
                return result;
            }
            if (got == 0) break;
#endif
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > max_bytes) {
                result.state = FileReadState::too_large;
                result.reason = "larger than " + std::to_string(max_bytes) + " bytes";
                return result;
            }
        }
        result.state = FileReadState::ok;
        result.bytes = std::move(bytes);
    } catch (const std::exception& error) {
        result.state = FileReadState::failed;
        result.reason = error.what();
    }
    return result;
}

bool append_log_line(const fs::path& path, std::string_view line) {
#ifdef _WIN32
    const std::string_view line_end = "\r\n";
#else
    const std::string_view line_end = "\n";
#endif
    std::error_code ec;
    std::uint64_t old_size = 0;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_regular_file(status)) {
        old_size = fs::file_size(path, ec);
        if (ec) return false;
    } else if (fs::exists(status)) {
        return false;  // a FIFO or a device would block or swallow the record
    }
    std::string text;
    if (old_size > 0) {
        std::ifstream in(path, std::ios::binary);
        char last = '\n';
        if (in && in.seekg(static_cast<std::streamoff>(old_size - 1)) && in.get(last) &&
            last != '\n') {
            text = line_end;
        }
    }
    text += line;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    out.close();
    if (out) return true;
    // Whatever part of the line reached the file would glue onto the next record.
    if (fs::is_regular_file(path, ec)) fs::resize_file(path, old_size, ec);
    return false;
}

}  // namespace clearvane
