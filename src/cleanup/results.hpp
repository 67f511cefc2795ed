#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace clearvane {

// How the run handled an item: one request per item, in batches, one by one after a batch
// failed, or refused by the gate before any request. Its word is written to the manifests.
enum class CleanupMode { none, detailed, batched, batch_fallback, validation_blocked };
// "", "detailed", "batched", "batch_fallback", "validation_blocked".
const std::string& cleanup_mode_text(CleanupMode mode);

// How one approved item ended. The words "moved", "skipped", "blocked" and "failed" appear
// only where a file or the screen needs them (cleanup_status_text).
enum class CleanupStatus { moved, skipped, blocked, failed };

inline const std::string CLEANUP_STATUS_MOVED = "moved";
inline const std::string CLEANUP_STATUS_SKIPPED = "skipped";
inline const std::string CLEANUP_STATUS_BLOCKED = "blocked";
inline const std::string CLEANUP_STATUS_FAILED = "failed";

const std::string& cleanup_status_text(CleanupStatus status);
// The status a stored word names, trimmed and without regard to case; any other
// non-empty word counts as failed; nothing for an empty word.
std::optional<CleanupStatus> cleanup_status_from_text(const std::string& text);

inline const std::string CLEANUP_ACTION_MOVED = "moved_to_recycle_bin";
inline const std::string CLEANUP_ACTION_SKIPPED = "skipped_no_change";
inline const std::string CLEANUP_ACTION_BLOCKED = "blocked_no_change";
inline const std::string CLEANUP_ACTION_FAILED = "failed_no_change";
inline const std::string CLEANUP_ACTION_PREVIEW = "preview_selected";

inline constexpr std::uint64_t CLEANUP_MANY_ITEMS_WARNING_COUNT = 50;
inline constexpr std::uint64_t CLEANUP_MANY_REPORTED_FILES_WARNING_COUNT = 10000;
inline constexpr std::uint64_t RECYCLE_BIN_LARGE_TOTAL_WARNING_BYTES = 1073741824ULL;
inline constexpr std::uint64_t RECYCLE_BIN_LARGE_ITEM_WARNING_BYTES = 536870912ULL;

// The outcome of one approved item in one run.
struct CleanupResult {
    CleanupItem item;
    bool ok = false;  // true exactly when the run counts the item as moved
    std::string note;
    CleanupMode cleanup_mode = CleanupMode::none;
    CleanupStatus status = CleanupStatus::failed;
    // The item's place inside the Trash after a confirmed move, when known; kept
    // beside the manifests so that a restore finds the exact entry.
    std::string trash_location = {};
};

// A flat record of one item and, when known, its outcome; keys in a fixed order.
using CleanupAuditRecord = nlohmann::ordered_json;

struct CleanupStatusCounts {
    std::uint64_t moved = 0;
    std::uint64_t skipped = 0;
    std::uint64_t blocked = 0;
    std::uint64_t failed = 0;
};

CleanupStatus cleanup_status_for_result(const CleanupResult& result);
const std::string& cleanup_action_for_status(CleanupStatus status);
bool cleanup_item_changed(CleanupStatus status);
CleanupStatusCounts cleanup_status_counts(const std::vector<CleanupResult>& results);
std::string cleanup_mode_summary_for_results(const std::vector<CleanupResult>& results);
std::string recycle_bin_size_warning_for_items(const std::vector<CleanupItem>& items);

// "moved to Recycle Bin/Trash" and the other result words of an audit record.
std::string cleanup_result_words(bool ok, const std::string& action);

CleanupAuditRecord cleanup_item_audit_record(const CleanupItem& item,
                                             std::optional<bool> ok = std::nullopt,
                                             const std::string& note = "",
                                             const std::string& action = "");
CleanupAuditRecord cleanup_result_audit_record(const CleanupResult& result,
                                               std::optional<bool> ok = std::nullopt,
                                               const std::string& note = "",
                                               const std::string& action = "");

}  // namespace clearvane
