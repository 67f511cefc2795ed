/*
 * Reads the type, size, times, disk allocation and volume of a path and reports failure as an
 * empty result or 0 instead of throwing. safe_lstat describes the entry itself and safe_stat what
 * a link leads to. Both hand the system's raw data to one converter per platform,
 * status_from_attributes or status_from_stat. On Windows allocation needs calls of its own, first
 * by name and then through a handle, while on POSIX it comes with every status.
 */
#include "platform/file_status.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
// winternl.h needs the declarations of windows.h first.
#include <winternl.h>

#include <string>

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

// A double cannot hold full nanoseconds for present-day times: near 1.7 billion seconds
// neighbouring values lie about 0.24 microseconds apart. Compare the integer fields where exact
// equality matters.
double mtime_seconds(const FileStatus& status) {
    return static_cast<double>(status.mtime_sec) + static_cast<double>(status.mtime_nsec) * 1e-9;
}

#ifdef _WIN32

namespace {

// File times on Windows count 100 ns ticks from 1601; this is the distance to 1970, or 11644473600
// seconds.
constexpr std::int64_t WINDOWS_TO_UNIX_EPOCH_100NS = 116444736000000000LL;

// Shared by safe_lstat and safe_stat. It never yields a symlink type: it only records the reparse
// attribute, and safe_lstat decides from the tag.
std::optional<FileStatus> status_from_attributes(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    FileStatus st;
    st.reparse_point = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        st.type = EntryType::directory;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        st.type = EntryType::other;
    } else {
        st.type = EntryType::regular;
        // Joins two 32-bit halves: high 1 and low 5 give 4294967301.
        st.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    std::int64_t ticks = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
    ticks -= WINDOWS_TO_UNIX_EPOCH_100NS;
    st.mtime_sec = ticks / 10000000;
    st.mtime_nsec = (ticks % 10000000) * 100;
    // Division rounds toward zero, so times before 1970 can leave a negative remainder. One tick
    // before 1970 gives 0 s and -100 ns, which becomes -1 s and 999999900 ns; the nanoseconds thus
    // stay within 0 to 999999999.
    if (st.mtime_nsec < 0) {
        st.mtime_sec -= 1;
        st.mtime_nsec += 1000000000;
    }
    return st;
}

// Returns 0 when the entry cannot be found or is no reparse point. dwReserved0 holds a tag only
// when the reparse attribute is set, hence the test before it is read.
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
    // The extra lookup for the tag is made only for reparse points. One whose tag does not count
    // as a link keeps the directory, regular or other type it got from its attributes.
    if (st && st->reparse_point) {
        st->reparse_tag = read_reparse_tag(path);
        if (reparse_tag_counts_as_link(true, st->reparse_tag)) st->type = EntryType::symlink;
    }
    return st;
}

std::optional<FileStatus> safe_stat(const fs::path& path) {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT is what follows links.
    // FILE_FLAG_BACKUP_SEMANTICS is required for folders, which CreateFileW otherwise refuses to
    // open.
    HANDLE handle = CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The handle already refers to the end of the link chain, so the reparse bit is removed and
    // the result is not reported as a reparse point.
    data.dwFileAttributes =
        info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    data.ftLastWriteTime = info.ftLastWriteTime;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
    return status_from_attributes(data);
}

namespace {

// NtQueryInformationByName with FileStatInformation (Windows 10 1709 and later) reads a
// file's allocation, index and link count in one call without opening a handle. The
// structure is declared here because older SDK headers lack it.
struct FileStatInformation {
    // The system fills this structure by position, so the order and width of the fields must not
    // change, including those that are never read here.
    LARGE_INTEGER file_id;
    LARGE_INTEGER creation_time;
    LARGE_INTEGER last_access_time;
    LARGE_INTEGER last_write_time;
    LARGE_INTEGER change_time;
    LARGE_INTEGER allocation_size;
    LARGE_INTEGER end_of_file;
    ULONG file_attributes;
    ULONG reparse_tag;
    ULONG number_of_links;
    ACCESS_MASK effective_access;
};
constexpr int FILE_STAT_INFORMATION_CLASS = 68;
using QueryByName = LONG(NTAPI*)(POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PVOID, ULONG, int);

// Looked up once per process, and a missing function is remembered as null too. Initialising a
// local static is thread-safe, so scanning threads may call this at the same time.
QueryByName query_by_name_function() {
    static const QueryByName function = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr) return QueryByName(nullptr);
        return reinterpret_cast<QueryByName>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationByName")));
    }();
    return function;
}

// The one-call route. Leaves the device at 0 (the call does not name the volume). False
// when the system lacks the call or refuses it; the caller then opens the file.
bool allocation_by_name(const std::wstring& native, FileAllocation& out) {
    const QueryByName query = query_by_name_function();
    // Only names with the "\\?\" prefix can be respelled by the two replacements below; others
    // take the handle route.
    if (query == nullptr || native.rfind(L"\\\\?\\", 0) != 0) return false;
    // The object manager's spelling of "\\?\C:\x" is "\??\C:\x".
    std::wstring nt = native;
    nt[1] = L'?';
    nt[2] = L'?';
    // UNICODE_STRING stores its length in bytes in 16 bits. The limit of 65520 bytes, or 32760
    // characters, keeps the cast below from wrapping round.
    if (nt.size() * sizeof(wchar_t) > 0xFFF0) return false;
    // Borrows the buffer of `nt`, which must stay alive and unchanged until the query returns.
    UNICODE_STRING name;
    name.Buffer = nt.data();
    name.Length = static_cast<USHORT>(nt.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    attributes.Attributes = 0x40;  // OBJ_CASE_INSENSITIVE, as the Win32 calls open names
    IO_STATUS_BLOCK io{};
    FileStatInformation info{};
    // Negative status values are warnings and errors; `out` is still untouched then.
    if (query(&attributes, &io, &info, sizeof info, FILE_STAT_INFORMATION_CLASS) < 0) return false;
    out.bytes = static_cast<std::uint64_t>(info.allocation_size.QuadPart);
    out.device = 0;
    out.inode = static_cast<std::uint64_t>(info.file_id.QuadPart);
    out.links = info.number_of_links;
    return true;
}

// FILE_FLAG_OPEN_REPARSE_POINT measures a link itself, not its target. Two queries are needed: one
// gives the volume, index and link count, the other the allocated size.
std::optional<FileAllocation> allocation_by_handle(const std::wstring& native) {
    HANDLE handle =
        CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_STANDARD_INFO standard{};
    const bool ok =
        GetFileInformationByHandle(handle, &info) &&
        GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    FileAllocation out;
    out.bytes = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    out.device = info.dwVolumeSerialNumber;
    out.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.links = info.nNumberOfLinks;
    return out;
}

}  // namespace

// The device is 0 after the first route and the volume serial number after the second, so its
// value depends on which one answered.
std::optional<FileAllocation> read_file_allocation(const fs::path& path) {
    const std::wstring native = system_path(path).native();
    FileAllocation out;
    if (allocation_by_name(native, out)) return out;
    return allocation_by_handle(native);
}

std::uint64_t volume_id(const fs::path& path) {
    const std::wstring native = system_path(path).native();
    // Leaves room for a trailing backslash and the terminating null beyond the path's own length.
    // GetVolumeInformationW needs the root with that backslash.
    std::wstring volume(native.size() + 2, L'\0');
    if (!GetVolumePathNameW(native.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return 0;
    DWORD serial = 0;
    if (!GetVolumeInformationW(volume.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return 0;
    return serial;
}

#else

// Also fills in the allocation, so no second system call is needed for it on POSIX.
FileStatus status_from_stat(const struct ::stat& sb) {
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
    // A negative size would turn into a huge number in the unsigned cast, so it becomes 0, as does
    // a negative block count below. Eight blocks give 4096 bytes.
    st.size = static_cast<std::uint64_t>(sb.st_size < 0 ? 0 : sb.st_size);
    st.mtime_sec = static_cast<std::int64_t>(sb.st_mtim.tv_sec);
    st.mtime_nsec = static_cast<std::int64_t>(sb.st_mtim.tv_nsec);
    // st_blocks counts 512-byte units whatever the file system's block size.
    st.allocation.bytes = static_cast<std::uint64_t>(sb.st_blocks < 0 ? 0 : sb.st_blocks) * 512u;
    st.allocation.device = static_cast<std::uint64_t>(sb.st_dev);
    st.allocation.inode = static_cast<std::uint64_t>(sb.st_ino);
    st.allocation.links = static_cast<std::uint64_t>(sb.st_nlink);
    return st;
}

namespace {

// Status of a path too long for one system call, relative to its opened parent.
bool stat_long_path(const fs::path& path, struct stat& sb, int flags) {
    std::string leaf;
    // The parent's descriptor lets fstatat work with the last component alone, which keeps the
    // name short enough. `flags` decides whether a link there is followed.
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
        // The detour through the parent is taken only when the path was too long; every other
        // error means no status.
        if (errno != ENAMETOOLONG || !stat_long_path(path, sb, AT_SYMLINK_NOFOLLOW))
            return std::nullopt;
    }
    return status_from_stat(sb);
}

std::optional<FileStatus> safe_stat(const fs::path& path) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) {
        // Flags of 0 make fstatat follow a link in the last component, as stat does.
        if (errno != ENAMETOOLONG || !stat_long_path(path, sb, 0)) return std::nullopt;
    }
    return status_from_stat(sb);
}

// Built on safe_lstat, so a link reports its own allocation and not that of its target.
std::optional<FileAllocation> read_file_allocation(const fs::path& path) {
    auto st = safe_lstat(path);
    if (!st) return std::nullopt;
    return st->allocation;
}

// 0 stands for a path that cannot be read, so two results of 0 do not show that both paths share a
// volume. For a link it is the device holding the link.
std::uint64_t volume_id(const fs::path& path) {
    auto st = safe_lstat(path);
    return st ? st->allocation.device : 0;
}

#endif

}  // namespace clearvane
