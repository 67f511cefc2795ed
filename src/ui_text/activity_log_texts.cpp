/*
 * Turns activity log records, which are JSON, into text: a short summary through
 * summarize_event_record and a longer detail through format_event_detail. Both take the payload
 * and the event kind from the record and then choose a layout by kind, with the JSON itself as the
 * fallback for kinds that have no layout. The small readers at the top absorb missing, null or
 * wrongly typed fields, so the layouts can join their results without checking each one. No state
 * is kept between calls apart from constant empty JSON values.
 */
#include "ui_text/activity_log_texts.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "platform/utf8.hpp"
#include "storage/json_files.hpp"

namespace clearvane {

using nlohmann::ordered_json;

namespace {

// One static object, so that payload_of can return a reference even when the record has no payload
// of its own.
const ordered_json& empty_object() {
    static const ordered_json empty = ordered_json::object();
    return empty;
}

// The result refers into the record or to the static empty object, so it must not be used after
// the record is gone. A payload that is not an object counts as absent.
const ordered_json& payload_of(const EventRecord& record) {
    if (record.is_object()) {
        auto it = record.find("payload");
        if (it != record.end() && it->is_object()) return *it;
    }
    return empty_object();
}

// Null means the key is missing or the value is not an object at all. A key that is present with a
// JSON null gives a valid pointer, which callers test separately where the difference matters.
const ordered_json* field(const ordered_json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return &*it;
}

// Texts read from the log are shown, so bytes that are not UTF-8 (a path from another
// encoding, a hand-edited line) read as U+FFFD rather than reaching the screen raw.
std::string value_text(const ordered_json& value) {
    if (value.is_string()) return utf8_decode_replacing(value.get<std::string>());
    if (value.is_null()) return "";
    // Numbers, booleans, arrays and objects appear as their JSON text.
    return dump_json_line(value);
}

// A missing or null field reads "".
std::string text_of(const ordered_json& object, const char* key) {
    const ordered_json* value = field(object, key);
    return value == nullptr ? std::string() : value_text(*value);
}

// A missing or null count reads 0; fractional counts drop their fraction.
std::string count_text(const ordered_json* value) {
    if (value == nullptr || value->is_null()) return "0";
    // Unsigned must be tested first: the library's is_number_integer is also true for unsigned
    // values, and reading one above INT64_MAX as signed would give a wrong number.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) {
        // A hand-edited 1e30 reads as the largest count rather than overflowing.
        const double number = value->get<double>();
        // The bounds lie just inside the int64 range of about 9.22e18, because casting a double
        // outside that range is undefined. Within them the cast cuts toward zero: 2.9 reads "2"
        // and -2.9 reads "-2".
        if (number >= 9.2e18) return std::to_string(INT64_MAX);
        if (number <= -9.2e18) return std::to_string(INT64_MIN);
        return std::to_string(static_cast<std::int64_t>(number));
    }
    // Text and other types are shown as they stand, so a count stored as the string "12" still
    // reads 12.
    return value_text(*value);
}

std::string count_of(const ordered_json& object, const char* key) {
    return count_text(field(object, key));
}

// Unlike count_text, a value that is not a number reads as zero bytes instead of being shown.
// Negative integers go to the signed formatter, while negative fractions become zero.
std::string bytes_of(const ordered_json& object, const char* key) {
    const ordered_json* value = field(object, key);
    if (value == nullptr) return format_bytes(0);
    if (value->is_number_unsigned()) return format_bytes_unsigned(value->get<std::uint64_t>());
    if (value->is_number_integer()) return format_bytes(value->get<std::int64_t>());
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 1.8e19 is just below 2^64, about 1.845e19, so the cast below stays in range; larger
        // values are shown as the greatest size.
        if (number >= 1.8e19) return format_bytes_unsigned(UINT64_MAX);
        return number > 0 ? format_bytes_unsigned(static_cast<std::uint64_t>(number))
                          : format_bytes(0);
    }
    return format_bytes(0);
}

// Looks for the count under two keys, moved_count first. A moved_count of 0 is a real value and is
// used; only a missing or null one falls through to success_count. When both are absent, the null
// result makes count_text print "0".
const ordered_json* moved_count_field(const ordered_json& payload) {
    const ordered_json* moved = field(payload, "moved_count");
    if (moved != nullptr && !moved->is_null()) return moved;
    const ordered_json* older = field(payload, "success_count");
    if (older != nullptr && !older->is_null()) return older;
    return nullptr;
}

const ordered_json& rows_of(const ordered_json& payload, const char* key) {
    // An empty array stands in for a missing or wrongly typed list, so callers can loop over the
    // result or call empty() on it directly.
    static const ordered_json none = ordered_json::array();
    const ordered_json* rows = field(payload, key);
    return rows != nullptr && rows->is_array() ? *rows : none;
}

std::string row_note(const ordered_json& row) {
    const std::string note = text_of(row, "note");
    // The escaped bytes are an em dash in UTF-8; a row without a note gets neither dash nor
    // trailing space.
    return note.empty() ? std::string() : " \xE2\x80\x94 " + note;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so the text has no newline at its end.
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// The action is checked before ok, so "failed_no_change" reads as failed whatever ok holds. With
// any other action the ok field decides, and a missing ok counts as no confirmed change.
std::string cleanup_item_status(const ordered_json& payload) {
    const std::string action = text_of(payload, "action");
    if (action == "skipped_no_change") return "Skipped; no change made";
    if (action == "blocked_no_change") return "Blocked; no change made";
    if (action == "failed_no_change") return "Failed; no confirmed change";
    const ordered_json* ok = field(payload, "ok");
    return ok != nullptr && json_truthy(*ok) ? "Moved" : "No confirmed change";
}

std::string cleanup_detail(const EventRecord& record, const ordered_json& payload) {
    std::vector<std::string> lines = {
        "Cleanup result",
        "Time: " + text_of(record, "timestamp"),
        "Moved to Recycle Bin/Trash: " + count_text(moved_count_field(payload)) + " item(s)",
        "Skipped by Windows/user: " + count_of(payload, "skipped_count") + " item(s)",
        "Blocked by Clearvane safety checks: " + count_of(payload, "blocked_count") + " item(s)",
        "Failed with no confirmed change: " + count_of(payload, "failed_count") + " item(s)",
        "Reclaimable size moved: " + bytes_of(payload, "bytes_removed"),
        "Cleanup mode: " + text_of(payload, "cleanup_mode"),
    };
    const std::string manifest_json = text_of(payload, "manifest_json");
    const std::string manifest_csv = text_of(payload, "manifest_csv");
    if (!manifest_json.empty()) lines.push_back("Manifest JSON: " + manifest_json);
    if (!manifest_csv.empty()) lines.push_back("Manifest CSV: " + manifest_csv);

    const ordered_json* moved = &rows_of(payload, "moved_items");
    // Falls back to changed_items when moved_items is missing, is not an array or has no rows.
    if (moved->empty()) moved = &rows_of(payload, "changed_items");
    if (!moved->empty()) {
        lines.push_back("");
        lines.push_back("Moved items:");
        for (const auto& row : *moved) {
            lines.push_back("\xE2\x80\xA2 " + text_of(row, "path") + " (" + text_of(row, "size") +
                            ", " + count_of(row, "file_count") + " file(s), " +
                            text_of(row, "category") + ")" + row_note(row));
        }
    }
    const std::pair<const char*, const char*> groups[] = {
        {"skipped_items", "Skipped items"},
        {"blocked_items", "Blocked items"},
        {"failed_items", "Failed items"},
    };
    // The groups come out in the order of the table above, and one without rows gets no heading
    // and no blank line.
    for (const auto& [key, label] : groups) {
        const ordered_json& rows = rows_of(payload, key);
        if (rows.empty()) continue;
        lines.push_back("");
        lines.push_back(std::string(label) + " (no change made by Clearvane):");
        for (const auto& row : rows) {
            lines.push_back("\xE2\x80\xA2 " + text_of(row, "path") + " (" +
                            text_of(row, "category") + ")" + row_note(row));
        }
    }
    return join_lines(lines);
}

std::string preview_detail(const EventRecord& record, const ordered_json& payload) {
    std::vector<std::string> lines = {
        "Cleanup preview",
        "Time: " + text_of(record, "timestamp"),
        "Selected for preview: " + count_of(payload, "selected_count") + " item(s)",
        "Selected size: " + bytes_of(payload, "selected_bytes"),
    };
    const ordered_json& rows = rows_of(payload, "preview_items");
    if (!rows.empty()) {
        lines.push_back("");
        lines.push_back("Previewed items:");
        for (const auto& row : rows) {
            lines.push_back("\xE2\x80\xA2 " + text_of(row, "path") + " (" + text_of(row, "size") +
                            ", " + text_of(row, "category") + ", " + text_of(row, "risk") + ")");
        }
    }
    return join_lines(lines);
}

std::string cleanup_item_detail(const EventRecord& record, const ordered_json& payload) {
    std::string status = text_of(payload, "status");
    // A recorded status is shown word for word; only without one is the result worked out from ok.
    if (status.empty()) {
        const ordered_json* ok = field(payload, "ok");
        status = ok != nullptr && json_truthy(*ok) ? "moved" : "not moved";
    }
    // Every label is printed even if its field is missing, so a record without a note ends up with
    // an empty "Note: " line.
    return join_lines({
        "Cleanup target detail",
        "Time: " + text_of(record, "timestamp"),
        "Action: " + text_of(payload, "action"),
        "Result: " + status,
        "Category: " + text_of(payload, "category"),
        "Risk: " + text_of(payload, "risk"),
        "Size: " + text_of(payload, "size"),
        "Files counted: " + count_of(payload, "file_count"),
        "Note: " + text_of(payload, "note"),
        "Path: " + text_of(payload, "path"),
    });
}

}  // namespace

std::string event_kind(const EventRecord& record) {
    const ordered_json* kind = field(record, "event_type");
    // A record that is not an object also ends here as "event", since field() finds nothing in it.
    return kind == nullptr || kind->is_null() ? std::string("event") : value_text(*kind);
}

std::optional<EventKind> event_kind_of(const EventRecord& record) {
    return event_kind_from_text(event_kind(record));
}

std::string summarize_event_record(const EventRecord& record) {
    const ordered_json& payload = payload_of(record);
    // An empty optional equals none of the kinds compared below, so such a record falls through to
    // the last line.
    const std::optional<EventKind> kind = event_kind_of(record);
    if (kind == EventKind::scan) {
        return "Found " + count_of(payload, "items_found") + " item(s), " +
               bytes_of(payload, "bytes_found") + ", in " +
               compact_path_text(text_of(payload, "root"), 88);
    }
    if (kind == EventKind::cleanup_preview) {
        return "Previewed " + count_of(payload, "selected_count") + " selected item(s), " +
               bytes_of(payload, "selected_bytes") + ".";
    }
    if (kind == EventKind::cleanup) {
        return "Moved " + count_text(moved_count_field(payload)) + " item(s), skipped " +
               count_of(payload, "skipped_count") + ", blocked " +
               count_of(payload, "blocked_count") + ", failed " +
               count_of(payload, "failed_count") + ", reclaimed " +
               bytes_of(payload, "bytes_removed") + "." +
               (text_of(payload, "manifest_json").empty() ? "" : " Manifest saved.");
    }
    if (kind == EventKind::cleanup_item) {
        // The default wording is for a missing category only; one stored as null reads as empty
        // text.
        const std::string category =
            field(payload, "category") == nullptr ? "cleanup target" : text_of(payload, "category");
        return cleanup_item_status(payload) + ": " + category + " \xE2\x80\xA2 " +
               compact_path_text(text_of(payload, "path"), 84);
    }
    if (kind == EventKind::restore) {
        return "Restored " + count_of(payload, "restored_count") + " item(s), skipped " +
               count_of(payload, "skipped_count") + ", failed " +
               count_of(payload, "failed_count") + ", " + bytes_of(payload, "bytes_restored") +
               " back in place." +
               (text_of(payload, "manifest_json").empty() ? "" : " Manifest saved.");
    }
    if (kind == EventKind::restore_item) {
        const std::string status = text_of(payload, "status");
        // Any status other than these two, including a missing one, reads as failed, so a restore
        // is claimed only when the log says so.
        const std::string shown = status == "restored"  ? "Restored"
                                  : status == "skipped" ? "Skipped; no change made"
                                                        : "Failed; not restored";
        const std::string category =
            field(payload, "category") == nullptr ? "cleanup target" : text_of(payload, "category");
        return shown + ": " + category + " \xE2\x80\xA2 " +
               compact_path_text(text_of(payload, "path"), 84);
    }
    // Other kinds show their payload as JSON, shortened with a limit of 120; without a payload
    // this is the empty object.
    return compact_path_text(dump_json_line(payload), 120);
}

std::string format_event_detail(const EventRecord& record) {
    // Null and an empty object both stand for no selection. A record with any field goes on, even
    // if it has no payload.
    if (record.is_null() || (record.is_object() && record.empty())) return "No event selected.";
    const ordered_json& payload = payload_of(record);
    const std::optional<EventKind> kind = event_kind_of(record);
    if (kind == EventKind::cleanup) return cleanup_detail(record, payload);
    if (kind == EventKind::cleanup_preview) return preview_detail(record, payload);
    if (kind == EventKind::cleanup_item) return cleanup_item_detail(record, payload);
    // Scan, restore and unrecognized events have no layout here, so the whole record is shown,
    // including the fields outside its payload.
    return dump_json_pretty(record);
}

}  // namespace clearvane
