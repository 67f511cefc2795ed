#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace clearvane {

inline constexpr std::size_t SUPPORT_BUNDLE_ACTIVITY_LOG_LINES = 500;
inline constexpr std::size_t SUPPORT_BUNDLE_CRASH_LOG_CHARS = 200000;
inline constexpr std::size_t SUPPORT_BUNDLE_SETTINGS_CHARS = 120000;
inline constexpr std::size_t SUPPORT_BUNDLE_MANIFEST_FILE_LIMIT = 6;

// What the main window knows about its current state, filled by the window.
struct SupportBundleSnapshot {
    std::string scan_root;
    std::string last_scan_root;
    std::string scan_mode;
    std::uint64_t candidate_count = 0;
    std::uint64_t selected_count = 0;
    std::uint64_t total_reclaimable_bytes = 0;
    std::uint64_t selected_bytes = 0;
    std::uint64_t visible_count = 0;
    std::uint64_t low_risk_count = 0;
    std::uint64_t review_risk_count = 0;
    std::uint64_t caution_count = 0;
    // Insight groups with a non-zero total, in group order.
    std::vector<std::pair<std::string, std::uint64_t>> category_totals;
    bool custom_targets_enabled = false;
    std::uint64_t custom_target_count = 0;
    std::uint64_t exclusion_count = 0;
    std::uint64_t disabled_builtin_rule_count = 0;
};

nlohmann::ordered_json support_bundle_snapshot_json(const SupportBundleSnapshot& snapshot);
nlohmann::ordered_json support_bundle_system_info();
std::string support_bundle_readme_text();

// "clearvane_support_bundle_{YYYYMMDD_HHMMSS}.zip" in local time.
std::string default_support_bundle_name();

// The path a bundle is written to: default name in support_bundles_dir() when none is
// given, "~" expanded, extension forced to ".zip" (compared without case).
std::filesystem::path support_bundle_output_path(
    const std::optional<std::filesystem::path>& output_path);

// True when this build can write zip archives.
bool support_bundles_available();

// Writes the archive and returns the path actually written. Failures are thrown
// (std::runtime_error or std::filesystem::filesystem_error).
std::filesystem::path create_support_bundle(
    const std::optional<std::filesystem::path>& output_path = std::nullopt,
    const std::optional<SupportBundleSnapshot>& snapshot = std::nullopt);

// The last max_chars characters of a file read as UTF-8 (bad bytes become U+FFFD);
// "" when unreadable.
std::string read_tail_text(const std::filesystem::path& path,
                           std::size_t max_chars = SUPPORT_BUNDLE_CRASH_LOG_CHARS);

// The last max_lines lines (split at LF, CR LF or CR), joined with LF and ending with one LF
// when there was any line; "" when unreadable.
std::string read_tail_lines(const std::filesystem::path& path,
                            std::size_t max_lines = SUPPORT_BUNDLE_ACTIVITY_LOG_LINES);

}  // namespace clearvane
