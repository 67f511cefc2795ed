#pragma once

#include <string>

#include "storage/activity_log.hpp"

namespace clearvane {

// What the activity-log window shows for a record: plain C++, so the window's tests and
// the fuzz targets read the same texts without Qt. Every text is valid UTF-8; bytes of the
// log that are not UTF-8 read as U+FFFD.

// One line for the event list.
std::string summarize_event_record(const EventRecord& record);
// The detail pane's text; "No event selected." for an empty record.
std::string format_event_detail(const EventRecord& record);

// The record's "event_type" as text, "event" when missing.
std::string event_kind(const EventRecord& record);
// The kind the record's "event_type" names; none for a missing or unknown word.
std::optional<EventKind> event_kind_of(const EventRecord& record);

}  // namespace clearvane
