#include "platform/dir_listing.hpp"

#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/links.hpp"
#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;

namespace {
std::atomic<std::uint64_t> g_listing_count{0};
}

std::uint64_t directory_listing_count() {
    return g_listing_count.load(std::memory_order_relaxed);
}

#ifdef _WIN32

bool listing_error_is_unreadable(int error) {
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
           error != ERROR_DIRECTORY && error != ERROR_INVALID_NAME;
}

bool list_directory(const fs::path& folder, std::vector<DirEntry>& out, ListingDetail detail,
                    int* error) {
    g_listing_count.fetch_add(1, std::memory_order_relaxed);
    out.clear();
    const std::wstring native = system_path(folder).native();
    std::wstring pattern = native;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW find{};
    HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &find, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
        // An empty drive root has not even "." and "..": listed, but empty.
        const DWORD first_error = GetLastError();
        if (first_error != ERROR_FILE_NOT_FOUND) {
            if (error != nullptr) *error = static_cast<int>(first_error);
            return false;
        }
        const DWORD attrs = GetFileAttributesW(native.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return true;
        if (error != nullptr) *error = static_cast<int>(ERROR_PATH_NOT_FOUND);
        return false;
    }
    do {
        std::wstring name = find.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry entry;
        entry.name = std::move(name);
        const DWORD attrs = find.dwFileAttributes;
        const bool reparse = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool is_dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.is_link = reparse_tag_counts_as_link(reparse, reparse ? find.dwReserved0 : 0);
        if (entry.is_link) {
            entry.type = EntryType::symlink;
            entry.link_to_directory = is_dir;
            entry.link_to_file = !is_dir;
        } else if (is_dir) {
            entry.type = EntryType::directory;
        } else if (attrs & FILE_ATTRIBUTE_DEVICE) {
            entry.type = EntryType::other;
        } else {
            entry.type = EntryType::regular;
        }
        // FindFirstFileExW returns size and time with every entry; they are kept only
        // when asked for, as on other systems.
        if (entry.type == EntryType::regular && detail != ListingDetail::types) {
            entry.has_status = true;
            entry.size = (static_cast<std::uint64_t>(find.nFileSizeHigh) << 32) | find.nFileSizeLow;
            std::int64_t ticks =
                (static_cast<std::int64_t>(find.ftLastWriteTime.dwHighDateTime) << 32) |
                find.ftLastWriteTime.dwLowDateTime;
            ticks -= 116444736000000000LL;
            entry.mtime_sec = ticks / 10000000;
            entry.mtime_nsec = (ticks % 10000000) * 100;
            if (entry.mtime_nsec < 0) {
                entry.mtime_sec -= 1;
                entry.mtime_nsec += 1000000000;
            }
            // The find data has neither the allocation nor the link count: one more
            // question per file.
            if (detail == ListingDetail::allocation) {
                if (auto allocation = read_file_allocation(folder / fs::path(entry.name)))
                    entry.allocation = *allocation;
            }
        }
        out.push_back(std::move(entry));
    } while (FindNextFileW(handle, &find));
    const DWORD stop = GetLastError();
    FindClose(handle);
    if (stop != ERROR_NO_MORE_FILES) {
        // Broken off part-way: not the whole folder, so not a listing at all.
        if (error != nullptr) *error = static_cast<int>(stop);
        out.clear();
        return false;
    }
    return true;
}

FolderHandle::~FolderHandle() = default;

bool list_directory_in(const SharedFolder&, const fs::path::string_type&, const fs::path& folder,
                       std::vector<DirEntry>& out, ListingDetail detail, int* error, SharedFolder*,
                       FileStatus* folder_status) {
    if (!list_directory(folder, out, detail, error)) return false;
    if (folder_status != nullptr) {
        if (auto status = safe_lstat(folder)) *folder_status = *status;
    }
    return true;
}

#else

namespace {

// Types one entry (and reads its status when asked) relative to the folder's descriptor.
void add_entry(int fd, const char* name, unsigned char d_type, ListingDetail detail,
               std::vector<DirEntry>& out) {
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    DirEntry entry;
    entry.name = name;
    struct stat sb {};
    bool have_lstat = false;
    if (d_type == DT_UNKNOWN) {
        if (::fstatat(fd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0) {
            have_lstat = true;
            if (S_ISDIR(sb.st_mode))
                d_type = DT_DIR;
            else if (S_ISREG(sb.st_mode))
                d_type = DT_REG;
            else if (S_ISLNK(sb.st_mode))
                d_type = DT_LNK;
            else
                d_type = DT_FIFO;  // any special file
        } else {
            // Vanished or unreadable: keep it as an entry of unknown type.
            entry.type = EntryType::unknown;
            out.push_back(std::move(entry));
            return;
        }
    }
    switch (d_type) {
        case DT_DIR:
            entry.type = EntryType::directory;
            break;
        case DT_REG:
            entry.type = EntryType::regular;
            break;
        case DT_LNK: {
            entry.type = EntryType::symlink;
            entry.is_link = true;
            if (detail == ListingDetail::allocation) {
                // The link's own inode, which goes with the folder; its target does not.
                if (have_lstat || ::fstatat(fd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISLNK(sb.st_mode)) entry.allocation = status_from_stat(sb).allocation;
                }
                break;
            }
            struct stat target {};
            if (::fstatat(fd, name, &target, 0) == 0) {
                entry.link_to_directory = S_ISDIR(target.st_mode);
                entry.link_to_file = S_ISREG(target.st_mode);
            }
            break;
        }
        default:
            entry.type = EntryType::other;
            break;
    }
    if (detail != ListingDetail::types && entry.type == EntryType::regular) {
        if (have_lstat || ::fstatat(fd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(sb.st_mode)) {
                entry.has_status = true;
                entry.size = static_cast<std::uint64_t>(sb.st_size < 0 ? 0 : sb.st_size);
                entry.mtime_sec = sb.st_mtim.tv_sec;
                entry.mtime_nsec = sb.st_mtim.tv_nsec;
                if (detail == ListingDetail::allocation)
                    entry.allocation = status_from_stat(sb).allocation;
            }
        }
    }
    out.push_back(std::move(entry));
}

// Longest stretch of a path handed to one openat call when the whole path is too long.
constexpr std::size_t LONG_PATH_STEP_BYTES = PATH_MAX / 2;

int open_long_folder(const std::string& text) {
    int dir = AT_FDCWD;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '/') {
        dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return -1;
        pos = 1;
    }
    while (pos < text.size()) {
        // The longest run of whole components that fits in one step.
        std::size_t end = pos;
        for (;;) {
            std::size_t next = text.find('/', end);
            if (next == std::string::npos) next = text.size();
            if (end != pos && next - pos > LONG_PATH_STEP_BYTES) break;
            end = next;
            if (end >= text.size() || end - pos >= LONG_PATH_STEP_BYTES) break;
            ++end;  // past the separator
        }
        const std::string step = text.substr(pos, end - pos);
        const int next_fd = ::openat(dir, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (dir != AT_FDCWD) ::close(dir);
        if (next_fd < 0) {
            errno = saved;
            return -1;
        }
        dir = next_fd;
        pos = end;
        while (pos < text.size() && text[pos] == '/') ++pos;
    }
    if (dir == AT_FDCWD) return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir;
}

}  // namespace

bool listing_error_is_unreadable(int error) {
    return error != ENOENT && error != ENOTDIR;
}

int open_folder_fd(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    return open_long_folder(folder.native());
}

int open_parent_fd(const fs::path& path, std::string& leaf) {
    const std::string& text = path.native();
    std::size_t end = text.size();
    while (end > 1 && text[end - 1] == '/') --end;
    const std::size_t slash = text.rfind('/', end - 1);
    if (slash == std::string::npos) {
        leaf = text.substr(0, end);
        return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    leaf = text.substr(slash + 1, end - slash - 1);
    return open_folder_fd(fs::path(slash == 0 ? std::string("/") : text.substr(0, slash)));
}

namespace {

// Lists the open folder `fd` into `out`; the caller closes it.
bool list_open_folder(int fd, std::vector<DirEntry>& out, ListingDetail detail, int* error) {
    out.clear();
#ifdef __linux__
    // getdents64 straight on the descriptor: fdopendir would add an fstat and two fcntl
    // calls per folder, a quarter of all system calls of a scan.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t filled = ::getdents64(fd, buffer, sizeof buffer);
        if (filled < 0 && errno == EINTR) continue;
        if (filled < 0) {
            // A listing that broke off part-way must not pass for the whole folder: the
            // protected-children test would otherwise miss what was never read.
            if (error != nullptr) *error = errno;
            out.clear();
            return false;
        }
        if (filled == 0) break;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* ent = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += ent->d_reclen;
            add_entry(fd, ent->d_name, ent->d_type, detail, out);
        }
    }
    return true;
#else
    // closedir closes the descriptor it is given: it gets a copy of its own.
    const int own = ::dup(fd);
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (dir == nullptr) {
        if (error != nullptr) *error = errno;
        if (own >= 0) ::close(own);
        return false;
    }
    for (;;) {
        errno = 0;
        struct dirent* ent = ::readdir(dir);
        if (ent == nullptr) break;
        add_entry(fd, ent->d_name, ent->d_type, detail, out);
    }
    const int stop = errno;
    ::closedir(dir);
    if (stop != 0) {
        if (error != nullptr) *error = stop;
        out.clear();
        return false;
    }
    return true;
#endif
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool list_directory(const fs::path& folder, std::vector<DirEntry>& out, ListingDetail detail,
                    int* error) {
    return list_directory_in(nullptr, {}, folder, out, detail, error, nullptr);
}

bool list_directory_in(const SharedFolder& parent, const fs::path::string_type& name,
                       const fs::path& folder, std::vector<DirEntry>& out, ListingDetail detail,
                       int* error, SharedFolder* keep, FileStatus* folder_status) {
    g_listing_count.fetch_add(1, std::memory_order_relaxed);
    out.clear();
    // Relative to the open parent: no lookup of every component from the root, and a link
    // put in the folder's place since the parent was listed is not followed.
    const int fd =
        parent && !name.empty()
            ? ::openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
            : open_folder_fd(folder);
    if (fd < 0) {
        if (error != nullptr) *error = errno;
        return false;
    }
    if (!list_open_folder(fd, out, detail, error)) {
        ::close(fd);
        return false;
    }
    if (folder_status != nullptr) {
        struct stat sb {};
        if (::fstat(fd, &sb) == 0) *folder_status = status_from_stat(sb);
    }
    if (keep != nullptr) {
        *keep = std::make_shared<const FolderHandle>(fd);
    } else {
        ::close(fd);
    }
    return true;
}

#endif

}  // namespace clearvane
