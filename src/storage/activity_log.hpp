#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace clearvane {

inline const std::string ACTIVITY_LOG_FILENAME = "clearvane_events.jsonl";
inline const std::string CRASH_LOG_FILENAME = "crash_log.txt";

// One line of the activity log: "timestamp", "app", "version", "event_type", "payload".
using EventRecord = nlohmann::ordered_json;

// Every kind of event the program logs. Its word ("scan", "cleanup_item", ...) is the record's
// "event_type"; the log window reads the words back through the same table.
enum class EventKind {
    scan,
    scan_error,
    scan_report_export,
    cleanup_preview,
    cleanup_batch_fallback,
    cleanup_item,
    cleanup,
    restore_item,
    restore,
    manifest_error,
    update_check,
    update_queue_unknown_event,
    update_queue_dispatch_error,
    queue_dispatch_error,
    settings_unreadable,
    support_bundle_exported
};
const std::string& event_kind_text(EventKind kind);
// The kind a stored word names, compared exactly; none for a word this version never writes.
std::optional<EventKind> event_kind_from_text(std::string_view text);

std::filesystem::path activity_log_file();
std::filesystem::path crash_log_file();

// The record log_event would write at this moment.
EventRecord build_event_record(EventKind kind, const nlohmann::ordered_json& payload);

// Appends one record as one line. Safe to call from any thread; never throws, a failure
// loses the event silently.
void log_event(EventKind kind, const nlohmann::ordered_json& payload);

// Appends a crash entry ("\n--- {local time} ---\n{report}") to the crash log, then calls the
// crash notifier with crash_message_text(). Never throws.
void log_exception(const std::string& error_type, const std::string& error_value,
                   const std::string& stack_trace);

// Appends "\n--- {local time} queue dispatch error ---\n{report}". Never throws.
void log_queue_dispatch_error(const std::string& report);

// "Clearvane encountered an unexpected error.\n\nA crash log was written to:\n{path}"
std::string crash_message_text();

// The desktop layer registers a message box here; an empty function removes it.
using CrashNotifier = std::function<void(const std::string& message)>;
void set_crash_notifier(CrashNotifier notifier);

// Records in file order. A positive limit keeps only the last `limit` lines before parsing;
// no limit (or a limit of 0 or less) reads the whole file. Damaged lines are skipped.
std::vector<EventRecord> load_recent_event_records(
    std::optional<std::int64_t> limit = std::nullopt);

// The log's lines in file order, without blank ones; empty when the log is missing or cannot
// be read. Readers that parse lazily start here.
std::vector<std::string> read_activity_log_lines();

// The whole log as it is on disk; nothing when it is missing or cannot be read.
std::optional<std::string> read_activity_log_text();

// The last max_bytes bytes of the log (all of it when shorter) and, in start_offset, where
// they begin in the file; nothing when it is missing or cannot be read.
std::optional<std::string> read_activity_log_tail(std::uint64_t max_bytes,
                                                  std::uint64_t* start_offset);

// One line of the log as a record; nothing when it does not parse or is not an object.
std::optional<EventRecord> parse_event_line(const std::string& line);

// Deletes the activity log if present. Throws std::runtime_error
// "Could not clear activity log: {system error text}" when the deletion fails.
void clear_activity_log_file();

}  // namespace clearvane
