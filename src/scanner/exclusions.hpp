#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/records.hpp"

namespace clearvane {

class FolderMarkerCache;

// The compiled exclusions of one scan. A path is looked up by its own text and the texts of
// its folders in `prefix_set`, so a test costs the path's depth, not the number of entries.
struct CompiledExclusions {
    std::vector<std::string> prefixes;  // lower case, no trailing separators, longest first
    std::unordered_set<std::string> prefix_set;  // the same texts
    std::set<std::string> names;                 // lower case
    bool empty() const { return prefixes.empty() && names.empty(); }
};

std::vector<std::string> split_user_list_text(const std::vector<std::string>& values);
std::vector<std::string> split_user_list_text(const std::string& value);
std::optional<std::string> normalize_custom_target_name(const std::string& name);
std::vector<std::string> normalize_custom_target_names(const std::vector<std::string>& values);
// Trimmed, without duplicates (compared without regard to case); every value stays one entry.
std::vector<std::string> normalize_exclusion_entries(const std::vector<std::string>& values);
// Entries the user typed as one text, cut at ",", ";" and line breaks.
std::vector<std::string> exclusion_entries_from_text(const std::string& text);
bool exclusion_entry_looks_like_path(const std::string& entry);
CompiledExclusions compile_exclusion_entries(
    const std::vector<std::string>& entries,
    const std::optional<std::filesystem::path>& root = std::nullopt);
bool path_matches_user_exclusion(const std::filesystem::path& path,
                                 const CompiledExclusions& exclusions);
// The same test with the name and the lower-cased resolved text already at hand.
bool path_matches_user_exclusion_text(const std::string& lower_name,
                                      const std::string& lower_resolved,
                                      const CompiledExclusions& exclusions);

CleanupRule make_custom_target_rule(const std::string& name);
std::optional<CleanupRule> custom_target_rule_for_path(const std::filesystem::path& path,
                                                       const std::vector<std::string>& names,
                                                       FolderMarkerCache* cache = nullptr);
bool custom_target_matches_item_rule(const CleanupItem& item, const std::filesystem::path& path);

}  // namespace clearvane
