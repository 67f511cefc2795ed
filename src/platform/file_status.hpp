#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#ifndef _WIN32
struct stat;
#endif

namespace clearvane {

enum class EntryType { directory, regular, symlink, other, unknown };

// What an entry takes on its volume, and which file it is: two names with the same
// device and inode are hard links to one file, whose space comes back only when the last
// of its `links` names goes.
struct FileAllocation {
    std::uint64_t bytes = 0;   // allocated bytes (holes of sparse files take none)
    std::uint64_t device = 0;  // st_dev; the volume serial number on Windows
    std::uint64_t inode = 0;   // st_ino; the file index on Windows
    std::uint64_t links = 0;   // hard links to the file; 0 when not known
};

struct FileStatus {
    EntryType type = EntryType::unknown;
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    // Windows: the entry carries a reparse point (junction, symbolic link or other).
    bool reparse_point = false;
    std::uint32_t reparse_tag = 0;
    // Filled on POSIX, where the same status call reads it; on Windows see
    // read_file_allocation.
    FileAllocation allocation;
};

// The path's own status, not following links; nothing when reading fails.
std::optional<FileStatus> safe_lstat(const std::filesystem::path& path);

// Status following links; nothing when reading fails (missing, dangling link).
std::optional<FileStatus> safe_stat(const std::filesystem::path& path);

// The allocation of a path's own entry, not following links; nothing when it cannot be
// read. On Windows this opens the entry for its attributes (or asks the system by name).
std::optional<FileAllocation> read_file_allocation(const std::filesystem::path& path);

// Modification time in seconds as the records carry it: sec + nsec * 1e-9.
double mtime_seconds(const FileStatus& status);

// The volume a path lies on, as FileAllocation::device names it; 0 when it cannot be told.
std::uint64_t volume_id(const std::filesystem::path& path);

#ifndef _WIN32
// The status in a stat buffer, allocation included.
FileStatus status_from_stat(const struct ::stat& sb);
#endif

}  // namespace clearvane
