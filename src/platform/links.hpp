#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/dir_listing.hpp"

namespace clearvane {

// The path is a symbolic link or a directory junction. A missing path is neither;
// a test that fails with an operating-system error answers true.
bool is_symlink_or_junction(const std::filesystem::path& path);

// The same test on a listing entry: the entry's own link flag, then the junction test.
bool scandir_entry_is_symlink_or_junction(const DirEntry& entry);

// Windows reparse tags that the link tests distinguish.
inline constexpr std::uint32_t REPARSE_TAG_MOUNT_POINT = 0xA0000003u;
inline constexpr std::uint32_t REPARSE_TAG_SYMLINK = 0xA000000Cu;

// Decides from a reparse point's attributes whether it counts as a link. A reparse
// point whose tag could not be read (tag 0) counts as a link; so do mount points
// (junctions) and symbolic links. Other tags (cloud files, dedup) are ordinary entries.
bool reparse_tag_counts_as_link(bool is_reparse_point, std::uint32_t tag);

}  // namespace clearvane
