#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cleanup/manifest.hpp"
#include "cleanup/recycle.hpp"
#include "cleanup/results.hpp"
#include "platform/os.hpp"
#include "storage/activity_log.hpp"

namespace clearvane {

inline const std::string STAGE_REVALIDATE = "Stage 1/2: revalidating approved target";
inline const std::string STAGE_MOVE_TARGET = "Stage 2/2: moving target to " + recycle_bin_name();
inline const std::string STAGE_MOVE_BATCH = "Stage 2/2: moving batch to Recycle Bin";
inline const std::string STAGE_BATCH_EMPTY = "Stage 2/2: batch had no existing targets";
inline const std::string STAGE_FALLBACK_ONE = "Stage 2/2: batch fallback moving one target";
inline const std::string STAGE_FALLBACK_COMPLETE = "Stage 2/2: batch fallback complete";

inline const std::string NOTE_GONE_BEFORE_BATCH =
    "Path no longer exists before the batch move was attempted; no Clearvane move was confirmed.";
inline const std::string NOTE_GONE_AFTER_BATCH_PREFIX =
    "Source path is gone after batch attempt. Original batch result: ";
inline const std::string NOTE_GONE_TAKEN_BY_BATCH =
    "Source path is already gone; likely moved by a preceding batch Recycle Bin request.";
inline const std::string NOTE_GONE_BEFORE_MOVE =
    "Path no longer exists before the move was attempted; no Clearvane move was confirmed.";
inline const std::string NOTE_SKIPPED_PREFIX = "Skipped. ";
inline const std::string NOTE_GONE_AFTER_ABORT_PREFIX =
    "Source path is gone after a Windows cancel/abort response. ";
inline const std::string NOTE_STILL_IN_PLACE_PREFIX =
    "The move was reported as done, but the source path is still in place; no Clearvane move "
    "was confirmed. Original result: ";

// (current, total, detail text, stage text), posted before each step.
using CleanupProgressFunction =
    std::function<void(std::uint64_t current, std::uint64_t total, const std::string& detail,
                       const std::string& stage)>;
// Appends one activity-log event; the activity log itself when left empty.
using CleanupEventLogger =
    std::function<void(EventKind kind, const nlohmann::ordered_json& payload)>;

// What a run hands back once: every result in run order and, when something
// unexpected ended it early, what happened (the results are those gathered so far).
struct CleanupRunOutcome {
    std::vector<CleanupResult> results;
    std::string unexpected_error;
};
using CleanupDoneFunction = std::function<void(CleanupRunOutcome outcome)>;

struct CleanupWorkerHooks {
    CleanupProgressFunction progress;
    CleanupDoneFunction done;
    CleanupEventLogger log_event;
};

// The body of the cleanup worker. Runs on any thread with its own copies of the
// approved items and the scan root, calls `done` exactly once, and never throws.
void run_cleanup_worker(std::vector<CleanupItem> approved_items,
                        std::optional<std::filesystem::path> scan_root,
                        std::shared_ptr<RecycleTransfer> transfer, CleanupWorkerHooks hooks);

// The status line for one progress message: "{stage}: {current} of {total}..."
// with total at least 1 and both numbers grouped.
std::string cleanup_progress_status_text(std::uint64_t current, std::uint64_t total,
                                         const std::string& stage);

// "batched" when this system's transfer would batch this many approved items.
CleanupMode planned_cleanup_mode(std::size_t approved_count);

// The payload of the "cleanup_preview" event for the approved items.
nlohmann::ordered_json cleanup_preview_event_payload(
    const std::vector<CleanupItem>& approved_items);

// Everything the window needs after a run, gathered by finish_cleanup_results.
struct CleanupFinishSummary {
    std::vector<CleanupResult> moved;
    std::vector<CleanupResult> skipped;
    std::vector<CleanupResult> blocked;
    std::vector<CleanupResult> failed;
    std::uint64_t bytes_moved = 0;
    std::vector<std::string> moved_paths;
    std::string manifest_json;  // "" when no manifest was written
    std::string manifest_csv;
    std::string manifest_error;
    std::string status_text;
    std::string warning_text;  // "" when every item moved
};

using CleanupManifestWriter =
    std::function<CleanupManifestPaths(const std::vector<CleanupResult>& results,
                                       const std::optional<std::filesystem::path>& scan_root)>;

// Classifies the results, writes the manifests (a failure is logged as
// "manifest_error" and leaves the paths empty), logs the "cleanup_item" events
// and the "cleanup" event, and composes the status line and the warning text.
CleanupFinishSummary finish_cleanup_results(const std::vector<CleanupResult>& results,
                                            const std::optional<std::filesystem::path>& scan_root,
                                            const CleanupEventLogger& log_event = {},
                                            const CleanupManifestWriter& write_manifest = {});

// "Cleanup completed with items that were not moved. ..." for the first twelve
// entries of the skipped, blocked and failed lists; "" when all are empty.
std::string cleanup_not_moved_warning(const std::vector<CleanupResult>& skipped,
                                      const std::vector<CleanupResult>& blocked,
                                      const std::vector<CleanupResult>& failed);

// Drops from the list every item whose path text equals a moved path.
void remove_moved_items(std::vector<CleanupItem>& items,
                        const std::vector<std::string>& moved_paths);

}  // namespace clearvane
