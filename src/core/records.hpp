#pragma once

#include <cstdint>
#include <memory>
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

// What must surround a rule's match before it counts: nothing, any project, a project of
// one ecosystem, or (for a venv) the folder's own layout. Custom targets ask for a project.
enum class ContextKind {
    none,
    project,
    custom_project,
    node,
    python_venv,
    dotnet,
    visual_studio,
    composer,
    cmake,
    rust_java,
    gradle,
    flutter_dart,
    elixir,
    swift,
    zig,
    ruby
};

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
    ContextKind context = ContextKind::none;
    std::string description;
    std::string artifact_group = "build";
    std::vector<std::string> parent_names;
};

// Which file a name is: device and inode (volume serial and file index on Windows).
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileKey& other) const {
        return device == other.device && inode == other.inode;
    }
};
struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const {
        return static_cast<std::size_t>(key.inode * 0x9E3779B97F4A7C15ull ^ key.device);
    }
};

// A file with more than one hard link, met inside a candidate.
struct SharedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t bytes = 0;         // allocated
    std::uint64_t links = 0;         // hard links to it in all
    std::uint64_t links_inside = 0;  // of them inside the candidate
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

    // Beyond the fields above, which the command line prints by default, filled when the
    // scan was asked for them (space_counted):
    bool space_counted = false;
    // Bytes that moving only this item gives back on its volume: allocated sizes, each file
    // once, without the files that keep a hard link elsewhere.
    std::uint64_t frees_bytes = 0;
    // Files inside with hard links outside the item, and one place such a link lives in
    // ("" when none is known).
    std::uint64_t shared_files = 0;
    std::string shared_with;
    // Those of the shared files whose every link lies in some candidate of the same scan:
    // a selection holding all of their links frees them too (see selection_frees_bytes).
    std::shared_ptr<const std::vector<SharedFile>> shared_in_scan;
    // Newest change of the project the item belongs to (its folders and marker and lock
    // files, outside artifact folders and version-control internals); 0 when unknown.
    double project_last_change = 0.0;
    std::int64_t project_idle_days = -1;
    std::string project_path;

    std::string size_text() const;
    std::string modified_text() const;
    std::string age_text() const;
    std::string frees_text() const;
    // "Unknown", "Active" (changed today), "1 day", "{n} days".
    std::string project_idle_text() const;
};

// What moving these items together gives back: each item's own frees_bytes, plus every
// file they share among themselves whose links all lie inside the set, counted once.
struct SelectionSpace {
    std::uint64_t frees_bytes = 0;
    // Some file of the items keeps a hard link outside the set and is not counted.
    bool kept_elsewhere = false;
};
SelectionSpace selection_space(const std::vector<const CleanupItem*>& items);
std::uint64_t selection_frees_bytes(const std::vector<CleanupItem>& items);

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
// Whole days from a time stamp to now, never negative; -1 for 0 and below.
std::int64_t days_since(double timestamp, double now_seconds);

}  // namespace clearvane
