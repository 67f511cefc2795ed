/*
 * Runs scans with every rule switched on and puts their results in a form that tests can compare.
 * The scan takes its rule set from the same helper that tests can call for their own scans. The
 * lookups then read the returned items by path or as a sorted list.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/rules.hpp"
#include "platform/path_text.hpp"
#include "scanner/walk.hpp"

namespace clearvane::testing {

inline std::set<std::string> all_keys() {
    const auto keys = all_rule_keys();
    return {keys.begin(), keys.end()};
}

inline std::vector<CleanupItem> scan_all(const std::filesystem::path& root,
                                         const ScanOptions& options = {}) {
    std::atomic<bool> cancel{false};
    return scan_for_cleanup_items(root, all_keys(), cancel, nullptr, options);
}

// The item whose path is `path`; throws when there is none.
inline const CleanupItem& item_at(const std::vector<CleanupItem>& items,
                                  const std::filesystem::path& path) {
    // The returned reference points into items, so the caller must keep that vector alive while
    // using it.
    for (const auto& item : items) {
        if (item.path == path.string()) return item;
    }
    throw std::runtime_error("no candidate " + path.string());
}

// "rule_key relative/path" for each item, relative to root, sorted.
inline std::vector<std::string> found(const std::vector<CleanupItem>& items,
                                      const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        const auto rel = path_from_text(item.path).lexically_relative(root).generic_string();
        out.push_back(item.rule_key + " " + rel);
    }
    // Sorting keeps comparisons independent of the order in which the scan returned the items.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace clearvane::testing
