#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clearvane {

// One entry of the Trash or the Recycle Bin: where it came from, when, and how to
// find it again.
struct TrashEntry {
    std::filesystem::path original;          // absolute original path
    std::optional<std::int64_t> deleted_at;  // seconds since the epoch
    std::string deletion_date;               // as the entry states it
    std::filesystem::path stored;            // freedesktop: "<trash>/files/<name>"
    std::filesystem::path info;              // freedesktop: "<trash>/info/<name>.trashinfo"
    std::string shell_id;                    // Windows: the Recycle Bin's name for the entry
};

// "%2F"-style escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(const std::string& text);

// "YYYY-MM-DDThh:mm:ss" in local time (as the Trash writes it), or with "Z" or an
// offset; nothing when the text is not such a date.
std::optional<std::int64_t> parse_deletion_date(const std::string& text);

// "2026-03-01T09:15:02+00:00" (the manifests' form) as seconds since the epoch.
std::optional<std::int64_t> parse_utc_timestamp(const std::string& text);

// The contents of a ".trashinfo" file. A relative "Path=" is relative to `top_dir`
// (the volume's top folder for a volume Trash); without one it is refused.
std::optional<TrashEntry> parse_trashinfo(const std::string& content,
                                          const std::filesystem::path& top_dir);

// "$XDG_DATA_HOME/Trash", or "~/.local/share/Trash" when the variable is unset,
// empty or relative.
std::filesystem::path home_trash_dir();

// The top folder of the file system that holds the path (the nearest existing
// ancestor decides); empty when it cannot be found.
std::filesystem::path volume_top_dir(const std::filesystem::path& path);

struct TrashFolder {
    std::filesystem::path dir;      // holds "files" and "info"
    std::filesystem::path top_dir;  // empty for the home Trash
};

// The Trash folders an item at this path can have gone to: the home Trash and the
// volume's "$topdir/.Trash/$uid" and "$topdir/.Trash-$uid", those that exist.
std::vector<TrashFolder> trash_folders_for(const std::filesystem::path& original);

// Every readable entry of one Trash folder whose stored file is still there.
std::vector<TrashEntry> entries_in_trash_folder(const TrashFolder& folder);

}  // namespace clearvane
