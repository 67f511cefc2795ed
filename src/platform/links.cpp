#include "platform/links.hpp"

#include "platform/file_status.hpp"
#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;

bool reparse_tag_counts_as_link(bool is_reparse_point, std::uint32_t tag) {
    if (!is_reparse_point) return false;
    return tag == 0 || tag == REPARSE_TAG_MOUNT_POINT || tag == REPARSE_TAG_SYMLINK;
}

bool is_symlink_or_junction(const fs::path& path) {
#ifdef _WIN32
    DWORD attrs = GetFileAttributesW(system_path(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        // A path that does not exist is no link; any other failure counts as one.
        return !(err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                 err == ERROR_INVALID_NAME || err == ERROR_BAD_NETPATH);
    }
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    auto st = safe_lstat(path);
    return reparse_tag_counts_as_link(true, st ? st->reparse_tag : 0);
#else
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec) {
        return !(ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory);
    }
    return fs::is_symlink(st);
#endif
}

bool scandir_entry_is_symlink_or_junction(const DirEntry& entry) {
    // The listing already applied the junction and reparse tests where they exist.
    return entry.is_link || entry.type == EntryType::symlink;
}

}  // namespace clearvane
