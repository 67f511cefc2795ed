/*
 * Turns the results of one cleanup run into its written record: a JSON document, a CSV table and,
 * when the places of moved items are known, a small file of restore notes. One audit record is
 * built per result, listed under its status, and shared by the JSON and the CSV. A single run id,
 * computed at the start, ties the file names together. The order of writing is JSON, CSV, notes:
 * an exception from either of the first two stops what follows, while a std::exception from
 * writing the notes is swallowed.
 */
#include "cleanup/manifest.hpp"
#include "core/text.hpp"

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/item_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "platform/utf8.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// (header, record key) in column order.
const std::array<CsvColumn, 18>& CSV_COLUMNS() {
    // The length is part of the type. A list longer than 18 does not compile, but a shorter one
    // does and leaves null pointers in the last pairs, so change the number together with the
    // rows. Only "type" reads a key of another name, "item_type".
    static const std::array<CsvColumn, 18> columns = {{
        {"status", "status"},
        {"ok", "ok"},
        {"note", "note"},
        {"cleanup_mode", "cleanup_mode"},
        {"risk", "risk"},
        {"path_safety", "path_safety"},
        {"longest_path_chars", "longest_path_chars"},
        {"long_path_truncated", "long_path_truncated"},
        {"long_path_note", "long_path_note"},
        {"category", "category"},
        {"type", "item_type"},
        {"size_bytes", "size_bytes"},
        {"size", "size"},
        {"file_count", "file_count"},
        {"modified", "modified"},
        {"age_days", "age_days"},
        {"path", "path"},
        {"reason", "reason"},
    }};
    return columns;
}

// A missing key and a null both give an empty cell, so a record that lacks a field still fills its
// column. Strings are returned without JSON quotes; any CSV quoting is left to csv_field.
std::string csv_value(const nlohmann::ordered_json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return "";
    if (it->is_string()) return it->get_ref<const std::string&>();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    // Must stay ahead of the signed test, because is_number_integer is also true for unsigned
    // values: 18446744073709551615 would otherwise be read as -1.
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return it->dump();
}

// The Trash places of the moved items. Best effort: without them a restore matches
// entries by path and deletion time instead.
void write_restore_notes(const fs::path& folder, const std::string& run_id,
                         const std::vector<CleanupResult>& results) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        // An entry needs both a successful move and a known place; a restore could not use one
        // without the other.
        if (result.trash_location.empty() || !result.ok) continue;
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["path"] = result.item.path;
        entry["trash_location"] = result.trash_location;
        entries.push_back(std::move(entry));
    }
    // Nothing to note means no file at all, rather than a file with an empty list.
    if (entries.empty()) return;
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["app"] = APP_NAME;
    document["version"] = APP_VERSION;
    document["run_id"] = run_id;
    document["entries"] = std::move(entries);
    // Both manifests are already on disk here, so an error must not escape and make the whole
    // write look failed to the caller.
    try {
        write_json_atomic(folder / path_from_text(restore_notes_file_name(run_id)), document);
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string restore_notes_file_name(const std::string& run_id) {
    return run_id + ".restore.json";
}

std::string cleanup_run_id(const std::vector<CleanupResult>& results,
                           std::chrono::system_clock::time_point now) {
    // For the paths /a and /b the seed is "/a|/b" followed directly by the seconds. The order of
    // the results matters: the same paths in another order give another digest.
    std::string seed;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) seed += "|";
        seed += results[i].item.path;
    }
    // Seconds as a double keep their fraction, which is what separates two runs over the same
    // paths within one second, where the local stamp is equal.
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    seed += format_json_double(seconds);
    return local_file_stamp(now) + "_" + sha256_hex(clean_utf8(seed, "")).substr(0, 8);
}

std::string records_csv(std::span<const CsvColumn> columns,
                        const std::vector<nlohmann::ordered_json>& records) {
    // The UTF-8 byte-order mark; without it some spreadsheet programs read the file in the local
    // code page and garble non-ASCII paths.
    std::string out = "\xEF\xBB\xBF";
    bool first = true;
    for (const auto& column : columns) {
        if (!first) out += ',';
        out += csv_field(column.first);
        first = false;
    }
    out += "\r\n";
    for (const auto& record : records) {
        // Reset for each row, so that no row starts with a comma; 18 columns give 17 separators.
        first = true;
        for (const auto& column : columns) {
            if (!first) out += ',';
            out += csv_field(csv_value(record, column.second));
            first = false;
        }
        out += "\r\n";
    }
    return out;
}

std::string cleanup_manifest_csv(const std::vector<CleanupAuditRecord>& records) {
    return records_csv(CSV_COLUMNS(), records);
}

CleanupManifestPaths write_cleanup_manifest_in(const fs::path& folder,
                                               const std::vector<CleanupResult>& results,
                                               const std::optional<fs::path>& scan_root) {
    // This reading names the files. The document's "timestamp" takes a new one further down, so it
    // can be slightly later than the stamp in the run id.
    const auto now = wall_clock_now();
    const std::string run_id = cleanup_run_id(results, now);

    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    nlohmann::ordered_json moved = nlohmann::ordered_json::array();
    nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
    nlohmann::ordered_json blocked = nlohmann::ordered_json::array();
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    std::vector<CleanupAuditRecord> record_list;
    record_list.reserve(results.size());
    for (const auto& result : results) {
        // The status decides the record's changed flag, its action text and the list it joins, so
        // the three agree.
        const CleanupStatus status = cleanup_status_for_result(result);
        CleanupAuditRecord record = cleanup_result_audit_record(
            result, cleanup_item_changed(status), result.note, cleanup_action_for_status(status));
        records.push_back(record);
        // There is no default branch: a status added to the enum needs its own list here, or its
        // items appear only in "records".
        switch (status) {
            case CleanupStatus::moved:
                moved.push_back(record);
                break;
            case CleanupStatus::skipped:
                skipped.push_back(record);
                break;
            case CleanupStatus::blocked:
                blocked.push_back(record);
                break;
            case CleanupStatus::failed:
                failed.push_back(record);
                break;
        }
        // The record is moved from, so this has to remain its last use in the loop.
        record_list.push_back(std::move(record));
    }
    // Counted from the results, not from the lists above; the numbers match the list lengths only
    // while both classify a result the same way.
    const CleanupStatusCounts counts = cleanup_status_counts(results);

    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["app"] = APP_NAME;
    document["version"] = APP_VERSION;
    document["run_id"] = run_id;
    document["timestamp"] = utc_iso_timestamp(wall_clock_now());
    document["scan_root"] = scan_root ? path_to_text(*scan_root) : std::string();
    document["action"] = "Recycle Bin / Trash";
    document["cleanup_mode"] = cleanup_mode_summary_for_results(results);
    document["moved_count"] = counts.moved;
    document["skipped_count"] = counts.skipped;
    document["blocked_count"] = counts.blocked;
    document["failed_count"] = counts.failed;
    document["records"] = std::move(records);
    document["moved_items"] = std::move(moved);
    document["skipped_items"] = std::move(skipped);
    document["blocked_items"] = std::move(blocked);
    document["failed_items"] = std::move(failed);

    CleanupManifestPaths paths;
    // The manifests carry the prefix "cleanup_", the restore notes do not: run id X gives
    // cleanup_X.json, cleanup_X.csv and X.restore.json.
    paths.json = folder / path_from_text("cleanup_" + run_id + ".json");
    paths.csv = folder / path_from_text("cleanup_" + run_id + ".csv");

    // The JSON document is complete and in place before the CSV file is started.
    write_json_atomic(paths.json, document);

    // If this throws, the JSON manifest stays on disk, but the caller receives no paths and no
    // restore notes are written.
    write_file_atomic(paths.csv, cleanup_manifest_csv(record_list));
    write_restore_notes(folder, run_id, results);
    return paths;
}

CleanupManifestPaths write_cleanup_manifest(const std::vector<CleanupResult>& results,
                                            const std::optional<fs::path>& scan_root) {
    return write_cleanup_manifest_in(manifests_dir(), results, scan_root);
}

}  // namespace clearvane
