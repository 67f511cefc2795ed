#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "restore/trash_entries.hpp"
#include "storage/activity_log.hpp"

namespace clearvane {

inline const std::string RESTORE_STATE_IN_TRASH = "In Trash";
inline const std::string RESTORE_STATE_RESTORED = "Restored";
inline const std::string RESTORE_STATE_NOT_IN_TRASH = "Not in Trash";
inline const std::string RESTORE_STATE_BLOCKED = "Blocked";

// How one restore ended; its word ("restored", "skipped", "failed") goes to the manifests
// and the activity log.
enum class RestoreStatus { restored, skipped, failed };
const std::string& restore_status_text(RestoreStatus status);

inline const std::string RESTORE_ACTION_RESTORED = "restored_from_recycle_bin";
inline const std::string RESTORE_ACTION_SKIPPED = "skipped_no_change";
inline const std::string RESTORE_ACTION_FAILED = "failed_no_change";

// Deletion dates are whole seconds; a move in the second the manifest was written
// still belongs to the run.
inline constexpr std::int64_t RESTORE_WINDOW_SLACK_SECONDS = 2;

enum class RestoreState { in_trash, restored, not_in_trash, blocked };

const std::string& restore_state_text(RestoreState state);

// A cleanup run as its JSON manifest tells it.
struct CleanupRunInfo {
    std::filesystem::path manifest_json;
    std::string run_id;
    std::string timestamp;  // as written, UTC
    std::optional<std::int64_t> finished_at;
    std::filesystem::file_time_type written{};  // orders runs of the same second
    // When the previous run of the same manifests folder finished: this run's moves
    // cannot be older.
    std::optional<std::int64_t> not_before;
    std::string scan_root;
    std::uint64_t moved_count = 0;
    std::uint64_t skipped_count = 0;
    std::uint64_t blocked_count = 0;
    std::uint64_t failed_count = 0;
    std::uint64_t bytes_moved = 0;
    std::vector<nlohmann::ordered_json> moved_records;
    // Exact Trash places recorded at move time, by original path text.
    std::map<std::string, std::string> trash_locations;
};

// Reads one cleanup manifest (and the restore notes beside it). Throws
// std::runtime_error with a readable message when it is not a cleanup manifest.
CleanupRunInfo load_cleanup_run(const std::filesystem::path& manifest_json);

// Every readable "cleanup_*.json" of the folder, newest first; damaged ones are left out.
std::vector<CleanupRunInfo> list_cleanup_runs(const std::filesystem::path& folder);

// "{time} — moved {n} item(s), {size}" for a list of runs.
std::string cleanup_run_label(const CleanupRunInfo& run);

// The platform's Trash or Recycle Bin, as the restore sees it; tests put fakes here.
class RecycleLocation {
  public:
    virtual ~RecycleLocation() = default;
    // Every entry whose original path may be this one.
    virtual std::vector<TrashEntry> entries_for(const std::filesystem::path& original) = 0;
    // Puts the entry back at `original`; `scan_root` bounds where missing folders may
    // be recreated (empty: none may). With `expect_folder` given, an entry that is not of
    // that kind (or is a link) is refused at the last moment. Returns ok and a note.
    virtual std::pair<bool, std::string> put_back(
        const TrashEntry& entry, const std::filesystem::path& original,
        const std::filesystem::path& scan_root,
        std::optional<bool> expect_folder = std::nullopt) = 0;
    // "Trash" or "Recycle Bin", for the notes.
    virtual std::string name() const = 0;
    // Forgets what was read, so that the next question reads the bin again.
    virtual void refresh() {}
};

// Entries of a Trash or Recycle Bin by the compared form of their original path, so that a
// lookup does not go through every entry.
using TrashEntryIndex = std::unordered_map<std::string, std::vector<TrashEntry>>;

// The freedesktop Trash (home Trash and the volume Trash folders). Each Trash folder is read
// once; an entry put back leaves the index, so a restore of many items reads nothing again.
class FreedesktopTrash : public RecycleLocation {
  public:
    std::vector<TrashEntry> entries_for(const std::filesystem::path& original) override;
    std::pair<bool, std::string> put_back(
        const TrashEntry& entry, const std::filesystem::path& original,
        const std::filesystem::path& scan_root,
        std::optional<bool> expect_folder = std::nullopt) override;
    std::string name() const override { return "Trash"; }
    void refresh() override { cache_.clear(); }

  private:
    std::map<std::string, TrashEntryIndex> cache_;  // by Trash folder
};

// The Windows Recycle Bin through its shell folder.
class WindowsRecycleBin : public RecycleLocation {
  public:
    std::vector<TrashEntry> entries_for(const std::filesystem::path& original) override;
    std::pair<bool, std::string> put_back(
        const TrashEntry& entry, const std::filesystem::path& original,
        const std::filesystem::path& scan_root,
        std::optional<bool> expect_folder = std::nullopt) override;
    std::string name() const override { return "Recycle Bin"; }
    void refresh() override { listed_ = false; }

  private:
    bool listed_ = false;
    TrashEntryIndex entries_;
};

std::unique_ptr<RecycleLocation> platform_recycle_location();

// One moved item of a run and where it stands now.
struct RestoreCandidate {
    nlohmann::ordered_json record;  // the item's record in the cleanup manifest
    std::string path;               // original path text
    RestoreState state = RestoreState::not_in_trash;
    std::string state_note;
    std::optional<TrashEntry> entry;
    bool restorable() const { return state == RestoreState::in_trash; }
};

// The state of every moved item of the run, in manifest order. Only an original inside the
// run's scanned folder (strictly below it, written without "." or ".." steps) can be
// restored, and only while the scanned folder is still a real folder and not a link, and
// while the Trash entry is still of the kind that was moved (a folder or a file, never a
// link); anything else is "Blocked" with the reason.
std::vector<RestoreCandidate> plan_restore(const CleanupRunInfo& run, RecycleLocation& bin);

// One item's state now.
RestoreCandidate restore_candidate_for(const CleanupRunInfo& run,
                                       const nlohmann::ordered_json& record, RecycleLocation& bin);

struct RestoreResult {
    RestoreCandidate candidate;
    RestoreStatus status = RestoreStatus::failed;
    std::string note;
};

using RestoreProgressFunction =
    std::function<void(std::uint64_t current, std::uint64_t total, const std::string& path)>;

// Puts the approved items back one by one. Every item's state is looked up again
// first; one that is no longer in the Trash is skipped. Never deletes anything and
// never throws for a file-system problem.
std::vector<RestoreResult> restore_items(const CleanupRunInfo& run,
                                         const std::vector<std::string>& approved_paths,
                                         RecycleLocation& bin,
                                         const RestoreProgressFunction& progress = {});

struct RestoreCounts {
    std::uint64_t restored = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
};
RestoreCounts restore_status_counts(const std::vector<RestoreResult>& results);

// The record of one result: the item's manifest fields, then "ok", "status",
// "note", "action", "state_before" and "cleanup_run_id".
nlohmann::ordered_json restore_result_record(const CleanupRunInfo& run,
                                             const RestoreResult& result);

struct RestoreManifestPaths {
    std::filesystem::path json;
    std::filesystem::path csv;
};

// "restore_{id}.json" (atomically) and "restore_{id}.csv" in the folder. Throws when
// a file cannot be written.
RestoreManifestPaths write_restore_manifest_in(const std::filesystem::path& folder,
                                               const CleanupRunInfo& run,
                                               const std::vector<RestoreResult>& results);

using RestoreEventLogger =
    std::function<void(EventKind kind, const nlohmann::ordered_json& payload)>;
using RestoreManifestWriter = std::function<RestoreManifestPaths(
    const CleanupRunInfo& run, const std::vector<RestoreResult>& results)>;

struct RestoreFinishSummary {
    RestoreCounts counts;
    std::uint64_t bytes_restored = 0;
    std::string manifest_json;  // "" when none was written
    std::string manifest_csv;
    std::string manifest_error;
    std::string status_text;
    std::string warning_text;  // "" when everything approved was restored
};

// Writes the restore manifests (a failure is logged as "manifest_error"), logs one
// "restore_item" event per result and one "restore" event, and composes the texts.
RestoreFinishSummary finish_restore_results(const CleanupRunInfo& run,
                                            const std::vector<RestoreResult>& results,
                                            const RestoreEventLogger& log_event = {},
                                            const RestoreManifestWriter& write_manifest = {});

}  // namespace clearvane
