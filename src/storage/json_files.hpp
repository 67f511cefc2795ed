#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace clearvane {

// Pretty form of a kept document: two-space indentation, one member or element per line,
// ": " after keys, non-ASCII kept as UTF-8, "[]"/"{}" for empty containers, no final
// newline. Bytes that are not valid UTF-8 are written as \udc80-\udcff escapes.
std::string dump_json_pretty(const nlohmann::ordered_json& value);

// One-line form: ", " between members and elements, ": " after keys, otherwise as above.
std::string dump_json_line(const nlohmann::ordered_json& value);

// Documents nested deeper than this are refused by the reader (a hostile file must not
// exhaust the stack), and files larger than the cap are not read at all.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;
inline constexpr std::uint64_t MAX_JSON_FILE_BYTES = 16ULL * 1024 * 1024;

// Writes the document pretty-printed through write_file_atomic (temporary file beside the
// target, flushed, renamed over it). Failures are thrown as
// std::filesystem::filesystem_error; a failure leaves an existing target as it was.
void write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& document);

// Parses one JSON text. Reads back everything the writer produces: \udc80-\udcff escapes
// become the single bytes they stand for, raw bytes that are not UTF-8 are kept, other
// unpaired surrogate escapes become U+FFFD. Nothing for malformed text or a document nested
// deeper than MAX_JSON_DEPTH. Locale-independent; never throws.
std::optional<nlohmann::ordered_json> parse_json_text(std::string_view text);

// True exactly when parse_json_text gives an object for the text, found without building
// any value (a reader that only needs to know which lines are records).
bool is_json_object_text(std::string_view text);

// parse_json_text, with a discarded value in place of nothing.
nlohmann::ordered_json parse_json_lenient(const std::string& text);

enum class JsonFileState {
    ok,          // an object was read
    missing,     // no file at the path
    unreadable,  // something is there but it is not a readable JSON object
};

struct JsonFileRead {
    JsonFileState state = JsonFileState::missing;
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    std::string reason;  // why it is unreadable, in English
};

// Reads a JSON object from a regular file of at most MAX_JSON_FILE_BYTES. Folders, FIFOs,
// devices, oversized, malformed or too deeply nested content and any value but an object
// count as unreadable. Never blocks on a special file and never throws.
JsonFileRead read_json_document(const std::filesystem::path& path);

// The object of read_json_document, or an empty object when there is none. Never throws.
nlohmann::ordered_json read_json_file(const std::filesystem::path& path);

// Reads a whole regular file as bytes; false when it is no regular file or cannot be read.
// Never throws on I/O.
bool read_whole_file(const std::filesystem::path& path, std::string& out);

// Truthiness of a JSON value: null, false, 0, "" and empty containers are false.
bool json_truthy(const nlohmann::ordered_json& value);

}  // namespace clearvane
