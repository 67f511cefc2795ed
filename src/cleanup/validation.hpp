#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/records.hpp"

namespace clearvane {

// An expected outcome of a check or a move: the success flag and the note that
// goes into the audit trail.
struct OkNote {
    bool ok = false;
    std::string note;
    // Where a confirmed Trash move put the item, when the Trash facility reports it.
    std::string trash_location = {};
};

// Rule keys whose folders are refused once they directly hold a repository or
// project marker (custom targets are treated as members too).
const std::set<std::string>& REVALIDATE_MARKER_RULES();

// The final safety gate before anything moves. A pure check: it never changes a
// file and never throws for a file-system problem. An absent or empty rule set
// means the whole catalogue.
OkNote validate_cleanup_target(const CleanupItem& item,
                               const std::optional<std::filesystem::path>& scan_root,
                               const std::set<std::string>& enabled_rules = {});
OkNote validate_cleanup_candidate(const CleanupItem& item,
                                  const std::optional<std::filesystem::path>& scan_root,
                                  const std::set<std::string>& enabled_rules = {});

// The path equals the root or lies below it, both resolved (links followed as far
// as they exist). Any error while resolving gives false.
bool path_within_root(const std::filesystem::path& path, const std::filesystem::path& root);

// Refusal text when a Recycle Bin move of the path is unsafe because of a long
// path (Windows only); "" when the move may go ahead.
std::string windows_recycle_long_path_block_reason(const std::filesystem::path& path,
                                                   bool expected_folder);

std::string long_path_manual_guidance(const std::filesystem::path& path = {});

}  // namespace clearvane
