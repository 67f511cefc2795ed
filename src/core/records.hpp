#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clearvane {

inline const std::string LOW_RISK = "Low Risk";
inline const std::string REVIEW_RISK = "Review Needed";
inline const std::string HIGH_RISK = "Caution";

inline const std::string CUSTOM_RULE_PREFIX = "custom_target:";
inline const std::string CUSTOM_TARGET_CATEGORY_PREFIX = "Custom target";

// Sums of sizes and counts stop at the largest value instead of wrapping round.
inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// One kind of rebuildable artifact and how to recognise it.
struct CleanupRule {
    std::string key;
    std::string label;
    std::string kind;  // "dir" or "file"
    std::string risk;
    std::vector<std::string> exact_names;
    std::vector<std::string> suffixes;
    std::vector<std::string> prefixes;
    std::string context;
    std::string description;
    std::string artifact_group = "build";
    std::vector<std::string> parent_names;
};

// One concrete folder or file found by a scan.
struct CleanupItem {
    std::string id;
    std::string path;  // as the walk formed it; exact bytes of the native path on POSIX
    std::string name;
    std::string rule_key;
    std::string category;
    std::string risk;
    std::string item_type;  // "Folder" or "File"
    std::uint64_t size_bytes = 0;
    std::uint64_t file_count = 0;
    double modified_ts = 0.0;
    std::int64_t age_days = -1;
    std::string reason;
    bool selected = false;
    bool long_path_warning = false;
    std::string long_path_note;
    std::uint64_t longest_path_chars = 0;
    bool long_path_truncated = false;

    std::string size_text() const;
    std::string modified_text() const;
    std::string age_text() const;
};

// "YYYY-MM-DD HH:MM" in local time, or "Unknown" for 0 and below.
std::string format_modified_text(double modified_ts);
// "Unknown", "Today", "1 day", "{n} days" with thousands separators.
std::string format_age_text(std::int64_t age_days);

}  // namespace clearvane
