#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace clearvane {

// Pretty form of a kept document: two-space indentation, one member or element per line,
// ": " after keys, non-ASCII kept as UTF-8, "[]"/"{}" for empty containers, no final
// newline. Bytes that are not valid UTF-8 are written as \udc80-\udcff escapes.
std::string dump_json_pretty(const nlohmann::ordered_json& value);

// One-line form: ", " between members and elements, ": " after keys, otherwise as above.
std::string dump_json_line(const nlohmann::ordered_json& value);

// Writes the document to "<path>.tmp" beside the target, flushes and closes it, then
// renames it over the target in one step. Creates missing parent folders. Every failure
// is thrown (std::filesystem::filesystem_error or std::runtime_error); a failure leaves an
// existing target as it was.
void write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& document);

// The JSON object stored at the path, or an empty object when the file is missing,
// unreadable, malformed or holds anything but an object. Never throws.
nlohmann::ordered_json read_json_file(const std::filesystem::path& path);

// Parses text leniently: bytes that are not valid UTF-8 become U+FFFD and lone surrogate
// escapes become U+FFFD, so that a record holding an odd file name still reads. Gives a
// discarded value when the text is not JSON.
nlohmann::ordered_json parse_json_lenient(const std::string& text);

// Reads a whole file as bytes; false when it cannot be opened or read. Never throws on I/O.
bool read_whole_file(const std::filesystem::path& path, std::string& out);

// Truthiness of a JSON value: null, false, 0, "" and empty containers are false.
bool json_truthy(const nlohmann::ordered_json& value);

}  // namespace clearvane
