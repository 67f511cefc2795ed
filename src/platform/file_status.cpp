#include "platform/file_status.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "platform/links.hpp"
#include "platform/path_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dir_listing.hpp"
#endif

namespace clearvane {

namespace fs = std::filesystem;

double mtime_seconds(const FileStatus& status) {
    return static_cast<double>(status.mtime_sec) + static_cast<double>(status.mtime_nsec) * 1e-9;
}

#ifdef _WIN32

namespace {

constexpr std::int64_t WINDOWS_TO_UNIX_EPOCH_100NS = 116444736000000000LL;

std::optional<FileStatus> status_from_attributes(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    FileStatus st;
    st.reparse_point = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        st.type = EntryType::directory;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        st.type = EntryType::other;
    } else {
        st.type = EntryType::regular;
        st.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    std::int64_t ticks = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
    ticks -= WINDOWS_TO_UNIX_EPOCH_100NS;
    st.mtime_sec = ticks / 10000000;
    st.mtime_nsec = (ticks % 10000000) * 100;
    if (st.mtime_nsec < 0) {
        st.mtime_sec -= 1;
        st.mtime_nsec += 1000000000;
    }
    return st;
}

std::uint32_t read_reparse_tag(const fs::path& path) {
    WIN32_FIND_DATAW find{};
    HANDLE handle = FindFirstFileW(system_path(path).c_str(), &find);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    FindClose(handle);
    if (!(find.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    return find.dwReserved0;
}

}  // namespace

std::optional<FileStatus> safe_lstat(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    auto st = status_from_attributes(data);
    if (st && st->reparse_point) {
        st->reparse_tag = read_reparse_tag(path);
        if (reparse_tag_counts_as_link(true, st->reparse_tag)) st->type = EntryType::symlink;
    }
    return st;
}

std::optional<FileStatus> safe_stat(const fs::path& path) {
    HANDLE handle = CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes =
        info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    data.ftLastWriteTime = info.ftLastWriteTime;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
    return status_from_attributes(data);
}

#else

namespace {

FileStatus from_stat(const struct stat& sb) {
    FileStatus st;
    if (S_ISDIR(sb.st_mode)) {
        st.type = EntryType::directory;
    } else if (S_ISREG(sb.st_mode)) {
        st.type = EntryType::regular;
    } else if (S_ISLNK(sb.st_mode)) {
        st.type = EntryType::symlink;
    } else {
        st.type = EntryType::other;
    }
    st.size = static_cast<std::uint64_t>(sb.st_size < 0 ? 0 : sb.st_size);
    st.mtime_sec = static_cast<std::int64_t>(sb.st_mtim.tv_sec);
    st.mtime_nsec = static_cast<std::int64_t>(sb.st_mtim.tv_nsec);
    return st;
}

// Status of a path too long for one system call, relative to its opened parent.
bool stat_long_path(const fs::path& path, struct stat& sb, int flags) {
    std::string leaf;
    const int parent = open_parent_fd(path, leaf);
    if (parent < 0) return false;
    const bool ok = ::fstatat(parent, leaf.c_str(), &sb, flags) == 0;
    ::close(parent);
    return ok;
}

}  // namespace

std::optional<FileStatus> safe_lstat(const fs::path& path) {
    struct stat sb {};
    if (::lstat(path.c_str(), &sb) != 0) {
        if (errno != ENAMETOOLONG || !stat_long_path(path, sb, AT_SYMLINK_NOFOLLOW))
            return std::nullopt;
    }
    return from_stat(sb);
}

std::optional<FileStatus> safe_stat(const fs::path& path) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) {
        if (errno != ENAMETOOLONG || !stat_long_path(path, sb, 0)) return std::nullopt;
    }
    return from_stat(sb);
}

#endif

}  // namespace clearvane
