#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace clearvane {

enum class EntryType { directory, regular, symlink, other, unknown };

struct FileStatus {
    EntryType type = EntryType::unknown;
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    // Windows: the entry carries a reparse point (junction, symbolic link or other).
    bool reparse_point = false;
    std::uint32_t reparse_tag = 0;
};

// The path's own status, not following links; nothing when reading fails.
std::optional<FileStatus> safe_lstat(const std::filesystem::path& path);

// Status following links; nothing when reading fails (missing, dangling link).
std::optional<FileStatus> safe_stat(const std::filesystem::path& path);

// Modification time in seconds as the records carry it: sec + nsec * 1e-9.
double mtime_seconds(const FileStatus& status);

}  // namespace clearvane
