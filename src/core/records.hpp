#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clearvane {

// In the order the table sorts them.
enum class RiskLevel { low, review, caution };
inline constexpr RiskLevel LOW_RISK = RiskLevel::low;
inline constexpr RiskLevel REVIEW_RISK = RiskLevel::review;
inline constexpr RiskLevel HIGH_RISK = RiskLevel::caution;
inline constexpr RiskLevel ALL_RISK_LEVELS[] = {LOW_RISK, REVIEW_RISK, HIGH_RISK};

// "Low Risk", "Review Needed", "Caution".
const std::string& risk_text(RiskLevel risk);
// The level of one of those texts, compared exactly.
std::optional<RiskLevel> risk_from_text(std::string_view text);

// What a rule matches and what a candidate is.
enum class ItemKind { folder, file };
// "Folder" or "File", as the tables, reports and manifests show it.
const std::string& item_kind_text(ItemKind kind);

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
    ItemKind kind = ItemKind::folder;
    RiskLevel risk = REVIEW_RISK;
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
    RiskLevel risk = REVIEW_RISK;
    ItemKind item_type = ItemKind::folder;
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

// Counts and sums over a list of candidates, in one pass.
struct ItemSummary {
    std::uint64_t count = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t marked = 0;
    std::uint64_t marked_bytes = 0;
    std::uint64_t low = 0;
    std::uint64_t review = 0;
    std::uint64_t caution = 0;
    std::uint64_t long_path_warnings = 0;

    std::uint64_t of_risk(RiskLevel risk) const;
};
ItemSummary summarize(const std::vector<CleanupItem>& items);

// "YYYY-MM-DD HH:MM" in local time, or "Unknown" for 0 and below.
std::string format_modified_text(double modified_ts);
// "Unknown", "Today", "1 day", "{n} days" with thousands separators.
std::string format_age_text(std::int64_t age_days);

}  // namespace clearvane
