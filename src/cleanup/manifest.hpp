#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/results.hpp"

namespace clearvane {

struct CleanupManifestPaths {
    std::filesystem::path json;
    std::filesystem::path csv;
};

// Local "YYYYMMDD_HHMMSS", "_", and 8 hex digits of SHA-256 of the joined result
// paths followed by the time in seconds; the digest keeps runs of one second apart.
std::string cleanup_run_id(const std::vector<CleanupResult>& results,
                           std::chrono::system_clock::time_point now);

// One CSV column: its header and the record key it shows.
using CsvColumn = std::pair<const char*, const char*>;

// A manifest's CSV bytes: byte-order mark, the header row, one row per record, every row
// ending in CR LF; booleans as "True"/"False", whole numbers in plain decimal.
std::string records_csv(std::span<const CsvColumn> columns,
                        const std::vector<nlohmann::ordered_json>& records);

// The CSV manifest's bytes: byte-order mark, header, one row per record, CR LF.
std::string cleanup_manifest_csv(const std::vector<CleanupAuditRecord>& records);

// "{run id}.restore.json": written beside the manifests when the Trash told where each
// moved item went, so that a later restore finds the exact entries.
std::string restore_notes_file_name(const std::string& run_id);

// Writes "cleanup_{run id}.json" (atomically) and then "cleanup_{run id}.csv" into
// the manifests folder. Throws when the folder or either file cannot be written.
CleanupManifestPaths write_cleanup_manifest(const std::vector<CleanupResult>& results,
                                            const std::optional<std::filesystem::path>& scan_root);

// The same into a given folder.
CleanupManifestPaths write_cleanup_manifest_in(
    const std::filesystem::path& folder, const std::vector<CleanupResult>& results,
    const std::optional<std::filesystem::path>& scan_root);

}  // namespace clearvane
