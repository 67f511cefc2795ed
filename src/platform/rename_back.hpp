#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clearvane {

struct RenameBackOutcome {
    bool ok = false;
    std::string note;  // why it failed ("" on success)
    bool created_folders = false;
};

// Puts `source` back at `destination` with one rename on one file system: nothing
// that already exists is ever replaced, nothing is copied, and no link on the way to
// the destination is followed. The folders from `base` down to the destination's
// parent are opened one by one without following links; missing ones are created
// only when `create_missing` is set (the caller passes the scan root as `base`).
// `base` must hold the destination; the folders above it are taken as spelled, but `base`
// itself must not be a link. With `expect_folder` given, the source is tested right
// before the rename: a link, or a file where a folder was expected (or the reverse), is
// refused.
RenameBackOutcome rename_back_no_replace(const std::filesystem::path& source,
                                         const std::filesystem::path& destination,
                                         const std::filesystem::path& base, bool create_missing,
                                         std::optional<bool> expect_folder = std::nullopt);

#ifndef _WIN32
// Renames `from` in the folder `from_dir` to `to` in `to_dir` (open folder descriptors),
// never replacing anything at `to`: renameat2 with RENAME_NOREPLACE, or link + unlink for a
// file where the file system lacks it. A folder on such a file system fails with ENOTSUP.
// Returns 0, or -1 with errno set.
int rename_at_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to);

// Opens the folder `name` inside the open folder `parent`, never through a link: a link
// there fails with ELOOP, anything but a folder with ENOTDIR. Returns -1 on failure.
int open_child_folder(int parent, const std::string& name);
#endif

// The first folder strictly below `base` and above `destination` that is a link
// (or cannot be tested), or an empty path when there is none. With an empty base or a
// destination outside it, only the destination's parent is tested.
std::filesystem::path link_in_parent_chain(const std::filesystem::path& destination,
                                           const std::filesystem::path& base);

// The path lies strictly below `base`, compared lexically (both normalised).
bool path_lies_below(const std::filesystem::path& path, const std::filesystem::path& base);

// The folders from `base` (exclusive) to `destination` (exclusive), outermost first;
// just the parent when the destination does not lie lexically below `base`.
std::vector<std::filesystem::path> parent_chain_below(const std::filesystem::path& destination,
                                                      const std::filesystem::path& base);

}  // namespace clearvane
