/*
 * Keeps two text files in the logs folder: an event log with one JSON record per line, and a crash
 * log of plain text entries. An event goes from build_event_record through dump_json_line and the
 * line-end conversion to a single append, and the readers turn those lines back into text or
 * records. Appending, reading and clearing the event log share one mutex, while the crash notifier
 * has its own. Logging and reading swallow their failures, so callers need no handlers;
 * clear_activity_log_file reports its failures by throwing.
 */
#include "storage/activity_log.hpp"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/text.hpp"
#include "platform/file_io.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

namespace clearvane {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// A function-local static is built on first use, in a thread-safe way, so logging works even
// during static initialisation. The mutex is not recursive: code holding it must not call
// read_activity_log_text or another function that locks it, or the thread deadlocks.
std::mutex& activity_log_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::mutex& crash_notifier_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or assign the slot only with crash_notifier_mutex held, since one thread may replace the
// notifier while another reports a crash.
CrashNotifier& crash_notifier_slot() {
    static CrashNotifier notifier;
    return notifier;
}

// The files are text files: Windows readers expect CR LF line ends.
std::string with_platform_line_ends(const std::string& text) {
    if (!is_windows()) return text;
    std::string out;
    // The extra sixteenth is a guess at the number of line ends: 160 bytes reserve 170, enough for
    // ten of them. Text with more lines still works, at the price of a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Expects bare line feeds; a "\r\n" already in the text would come out as "\r\r\n".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void append_crash_text(const std::string& header, const std::string& report) {
    try {
        // The leading line feed leaves a blank line between entries: header "H" and report "R"
        // become "\nH\nR\n".
        std::string entry = "\n" + header + "\n" + report;
        if (entry.empty() || entry.back() != '\n') entry += '\n';
        const fs::path file = crash_log_file();
        // Binary mode stops the Windows runtime from adding a second CR to line ends that are
        // already converted.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (!out) return;
        const std::string text = with_platform_line_ends(entry);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
        // A crash entry that cannot be written is lost; the message box still names the file.
    }
}

}  // namespace

namespace {

// The order must match EventKind, because event_kind_text uses the enum value as an index:
// cleanup_item has value 5 and must stay at index 5. Add a new kind at the same position in both
// places, or records get the wrong word or the lookup runs past the table.
const std::pair<EventKind, std::string> EVENT_KIND_TEXTS[] = {
    {EventKind::scan, "scan"},
    {EventKind::scan_error, "scan_error"},
    {EventKind::scan_report_export, "scan_report_export"},
    {EventKind::cleanup_preview, "cleanup_preview"},
    {EventKind::cleanup_batch_fallback, "cleanup_batch_fallback"},
    {EventKind::cleanup_item, "cleanup_item"},
    {EventKind::cleanup, "cleanup"},
    {EventKind::restore_item, "restore_item"},
    {EventKind::restore, "restore"},
    {EventKind::manifest_error, "manifest_error"},
    {EventKind::update_check, "update_check"},
    {EventKind::update_queue_unknown_event, "update_queue_unknown_event"},
    {EventKind::update_queue_dispatch_error, "update_queue_dispatch_error"},
    {EventKind::queue_dispatch_error, "queue_dispatch_error"},
    {EventKind::settings_unreadable, "settings_unreadable"},
    {EventKind::support_bundle_exported, "support_bundle_exported"},
};

}  // namespace

const std::string& event_kind_text(EventKind kind) {
    return EVENT_KIND_TEXTS[static_cast<std::size_t>(kind)].second;
}

std::optional<EventKind> event_kind_from_text(std::string_view text) {
    for (const auto& [kind, word] : EVENT_KIND_TEXTS) {
        if (word == text) return kind;
    }
    return std::nullopt;
}

// Asking for the path creates the logs folder and can therefore throw, which is why the logging
// and reading functions call this inside their try blocks.
fs::path activity_log_file() {
    return logs_dir() / ACTIVITY_LOG_FILENAME;
}

fs::path crash_log_file() {
    return logs_dir() / CRASH_LOG_FILENAME;
}

EventRecord build_event_record(EventKind kind, const ordered_json& payload) {
    // An ordered object writes its members in insertion order, so the assignments below fix the
    // order of the fields in each line.
    EventRecord record = ordered_json::object();
    record["timestamp"] = utc_iso_timestamp(wall_clock_now());
    record["app"] = APP_NAME;
    record["version"] = APP_VERSION;
    record["event_type"] = event_kind_text(kind);
    record["payload"] = payload;
    return record;
}

void log_event(EventKind kind, const ordered_json& payload) {
    try {
        // The line is finished before the lock is taken, so a large payload does not hold up other
        // threads. Line feeds inside strings are written as \n escapes, so the one added here is
        // the record's only line break.
        const std::string line =
            with_platform_line_ends(dump_json_line(build_event_record(kind, payload)) + "\n");
        std::lock_guard<std::mutex> lock(activity_log_mutex());
        append_log_line(activity_log_file(), line);
    } catch (...) {
        // The audit trail must never break the action that is being audited.
    }
}

void log_exception(const std::string& error_type, const std::string& error_value,
                   const std::string& stack_trace) {
    // Puts the error after the trace on a line of its own: trace "at f", type "E" and value "bad"
    // give "at f\nE: bad\n". An empty trace leaves just the last line.
    std::string report = stack_trace;
    if (!report.empty() && report.back() != '\n') report += '\n';
    report += error_type + ": " + error_value + "\n";
    std::string header;
    try {
        header = "--- " + local_iso_timestamp(wall_clock_now()) + " ---";
    } catch (...) {
        // A failing clock or time conversion costs the entry its time, not its report.
        header = "--- ---";
    }
    append_crash_text(header, report);
    CrashNotifier notifier;
    {
        std::lock_guard<std::mutex> lock(crash_notifier_mutex());
        // Copied under the lock but called after its release: a message box may stay open for
        // long, and a notifier that calls set_crash_notifier would otherwise deadlock.
        notifier = crash_notifier_slot();
    }
    if (!notifier) return;
    try {
        notifier(crash_message_text());
    } catch (...) {
        // A box that cannot be shown changes nothing.
    }
}

// Writes to the crash log without calling the notifier, so no message box appears for these
// errors.
void log_queue_dispatch_error(const std::string& report) {
    try {
        append_crash_text(
            "--- " + local_iso_timestamp(wall_clock_now()) + " queue dispatch error ---", report);
    } catch (...) {
    }
}

std::string crash_message_text() {
    std::string path;
    try {
        // Names the place the entry was meant for, even when the folder could not be made.
        path = path_to_text(app_data_dir_location() / "logs" / CRASH_LOG_FILENAME);
    } catch (...) {
        path = CRASH_LOG_FILENAME;
    }
    return "Clearvane encountered an unexpected error.\n\nA crash log was written to:\n" + path;
}

// Does not wait for a log_exception that has already copied the old notifier; that one may still
// be called after this returns.
void set_crash_notifier(CrashNotifier notifier) {
    std::lock_guard<std::mutex> lock(crash_notifier_mutex());
    crash_notifier_slot() = std::move(notifier);
}

std::optional<std::string> read_activity_log_text() {
    try {
        const fs::path file = activity_log_file();
        std::error_code ec;
        if (!fs::exists(file, ec)) return std::nullopt;
        std::string text;
        std::lock_guard<std::mutex> lock(activity_log_mutex());
        if (!read_whole_file(file, text)) return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> read_activity_log_tail(std::uint64_t max_bytes,
                                                  std::uint64_t* start_offset) {
    try {
        const fs::path file = activity_log_file();
        std::lock_guard<std::mutex> lock(activity_log_mutex());
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::uint64_t>(in.tellg());
        // With max_bytes 300, a 1000-byte log is read from offset 700 and a 200-byte log from 0. A
        // start above 0 can fall inside a line or a UTF-8 sequence, so the first line may be
        // incomplete.
        const std::uint64_t start = size > max_bytes ? size - max_bytes : 0;
        in.seekg(static_cast<std::streamoff>(start));
        std::string text(static_cast<std::size_t>(size - start), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // Keeps just the bytes that arrived. A short read sets the end and fail flags but not bad,
        // so it still returns its text.
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return std::nullopt;
        if (start_offset != nullptr) *start_offset = start;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<std::string> read_activity_log_lines() {
    try {
        std::optional<std::string> text = read_activity_log_text();
        if (!text) return {};
        std::vector<std::string> lines = split_lines(*text);
        // Frees the raw text, which the split lines have made redundant, before the filtering.
        text.reset();
        std::erase_if(lines, [](const std::string& line) {
            // An empty line has no such character either, so it is dropped along with lines of
            // blanks.
            return line.find_first_not_of(" \t\f\v") == std::string::npos;
        });
        return lines;
    } catch (...) {
        return {};
    }
}

std::optional<EventRecord> parse_event_line(const std::string& line) {
    try {
        ordered_json value = parse_json_lenient(line);
        // Malformed text arrives as a discarded value, which is not an object, so it ends as
        // nothing, just like a bare number or array.
        if (value.is_object()) return value;
    } catch (...) {
    }
    return std::nullopt;
}

std::vector<EventRecord> load_recent_event_records(std::optional<std::int64_t> limit) {
    std::vector<EventRecord> records;
    try {
        const fs::path file = activity_log_file();
        std::error_code ec;
        if (!fs::exists(file, ec)) return records;
        std::string text;
        {
            // The lock covers just the file read; splitting and parsing work on the private copy
            // while other threads go on logging.
            std::lock_guard<std::mutex> lock(activity_log_mutex());
            if (!read_whole_file(file, text)) return records;
        }
        std::vector<std::string> lines = split_lines(text);
        text.clear();
        std::size_t first = 0;
        // The limit counts lines, not records: 10 lines and a limit of 3 start at index 7, and a
        // blank or damaged line among those three leaves two records. Comparing in 64 bits first
        // keeps the later cast to size_t in range.
        if (limit && *limit > 0 && static_cast<std::uint64_t>(*limit) < lines.size()) {
            first = lines.size() - static_cast<std::size_t>(*limit);
        }
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (lines[i].find_first_not_of(" \t\f\v") == std::string::npos) continue;
            if (auto value = parse_event_line(lines[i])) records.push_back(std::move(*value));
        }
    } catch (...) {
        return {};
    }
    return records;
}

void clear_activity_log_file() {
    const fs::path file = activity_log_file();
    std::error_code ec;
    std::lock_guard<std::mutex> lock(activity_log_mutex());
    // Looks at the name itself without following a link, so a link whose target is gone still
    // counts as present and is removed.
    const auto status = fs::symlink_status(file, ec);
    if (ec || !fs::exists(status)) return;
#ifdef _WIN32
    // An open Activity Log window reads the file through its own handle, and Windows keeps
    // the name of a deleted file that is still open: the next record could then not be
    // written. Renamed first, the log's name is free at once and the old file goes when
    // its last reader lets go.
    if (!fs::is_directory(status)) {
        // The clock ticks keep the new name apart from files set aside earlier that a reader still
        // holds open.
        const fs::path aside =
            file.parent_path() /
            (file.filename().native() + L".cleared-" +
             std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::rename(file, aside, ec);
        if (ec) throw std::runtime_error("Could not clear activity log: " + ec.message());
        fs::remove(aside, ec);
        return;  // a reader still holds it: Windows deletes it with the last handle
    }
#endif
    // A file that vanished in the meantime is no error here, but a non-empty folder under the
    // log's name is, and it ends in the throw below.
    fs::remove(file, ec);
    if (ec) throw std::runtime_error("Could not clear activity log: " + ec.message());
}

}  // namespace clearvane
