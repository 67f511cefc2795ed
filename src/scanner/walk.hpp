#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/records.hpp"
#include "scanner/path_length.hpp"

namespace clearvane {

class FolderMarkerCache;

inline const std::vector<std::string> SKIP_DIR_NAMES = {
    "MSOCache",   "Recovery",     "WindowsApps",
    ".hg",        ".git",         ".svn",
    "Config.Msi", "$Recycle.Bin", "System Volume Information"};

inline constexpr std::uint64_t SCAN_PROGRESS_FOLDER_INTERVAL = 25;
inline constexpr std::uint64_t SCAN_PROGRESS_FILE_INTERVAL = 100;
inline constexpr double SCAN_PROGRESS_HEARTBEAT_SECONDS = 2.0;

using CancelFlag = std::atomic<bool>;
using ProgressCallback = std::function<void(std::uint64_t count, const std::string& text)>;
// Monotonic clock in seconds; injectable so tests can drive the heartbeat.
using MonotonicClock = std::function<double()>;

double steady_seconds();

// What a scan could not look at; filled as the walk goes.
struct ScanStats {
    // Folders that exist but could not be listed, in the walk and while sizing.
    std::uint64_t unreadable_folders = 0;
    // The scan root itself could not be listed (it also counts above).
    bool root_unreadable = false;
};

struct ScanOptions {
    std::vector<std::string> custom_target_names;
    std::vector<std::string> exclusion_entries;
    MonotonicClock clock;        // empty: the steady clock
    ScanStats* stats = nullptr;  // optional: receives the counts of the finished walk
    // Threads for the scan: 1 walks and sizes on the calling thread alone; more size
    // candidate folders in parallel with the walk (same result, byte for byte);
    // 0 picks default_scan_threads().
    unsigned threads = 0;
    // Also find what each candidate frees on disk and when its project last changed
    // (CleanupItem::frees_bytes ... project_path): one more status read per folder. Off,
    // those fields stay at their defaults.
    bool space_and_activity = true;
};

std::vector<CleanupItem> scan_for_cleanup_items(const std::filesystem::path& root,
                                                const std::set<std::string>& enabled_rule_keys,
                                                const CancelFlag& cancel,
                                                const ProgressCallback& progress = nullptr,
                                                const ScanOptions& options = {});

const CleanupRule* first_matching_dir_rule(const std::filesystem::path& path,
                                           const std::set<std::string>& enabled_rule_keys,
                                           FolderMarkerCache* cache = nullptr);
const CleanupRule* first_matching_file_rule(const std::filesystem::path& path,
                                            const std::set<std::string>& enabled_rule_keys,
                                            FolderMarkerCache* cache = nullptr);
bool rule_matches_dir(const CleanupRule& rule, const std::filesystem::path& path,
                      FolderMarkerCache* cache = nullptr);
bool rule_matches_file(const CleanupRule& rule, const std::filesystem::path& path,
                       FolderMarkerCache* cache = nullptr);

struct DirectoryMetrics {
    std::uint64_t total_bytes = 0;  // saturates at the largest value
    std::uint64_t file_count = 0;
    PathLengthAssessment assessment;
    std::uint64_t unreadable_folders = 0;
    // With space accounting: what moving the folder frees, and its files whose other hard
    // links live outside it.
    std::uint64_t frees_bytes = 0;
    std::vector<SharedFile> shared;
};

DirectoryMetrics directory_metrics(const std::filesystem::path& path,
                                   const CancelFlag* cancel = nullptr,
                                   const ProgressCallback& progress = nullptr,
                                   const MonotonicClock& clock = nullptr, bool with_space = false);
// (bytes, count): size from the status read without following links; (0, 0) on failure.
std::pair<std::uint64_t, std::uint64_t> file_size(const std::filesystem::path& path);

CleanupItem item_from_path(const std::filesystem::path& path, const CleanupRule& rule,
                           const CancelFlag* cancel = nullptr,
                           const ProgressCallback& progress = nullptr,
                           const MonotonicClock& clock = nullptr);

// Builds a directory's sizing with a known resolved text (no resolve system call).
CleanupItem item_from_path_resolved(const std::filesystem::path& path,
                                    const std::string& resolved_text, const CleanupRule& rule,
                                    const CancelFlag* cancel, const ProgressCallback& progress,
                                    const MonotonicClock& clock);

}  // namespace clearvane
