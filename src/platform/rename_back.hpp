#pragma once

#include <filesystem>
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
// `base` itself is opened as the user spelled it and must hold the destination.
RenameBackOutcome rename_back_no_replace(const std::filesystem::path& source,
                                         const std::filesystem::path& destination,
                                         const std::filesystem::path& base, bool create_missing);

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
