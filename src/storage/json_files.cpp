/*
 * Turns JSON values into text and reads JSON files with failures reported as results. Both written
 * forms come from append_value, which walks the value recursively and appends to one string,
 * leaving keys and strings to append_string. On the reading side, read_json_document sorts the
 * outcome into ok, missing or unreadable, and read_json_file reduces that to the object alone.
 */
#include "storage/json_files.hpp"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8.hpp"

namespace clearvane {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

void append_escape(std::string& out, unsigned code) {
    // Codes passed here fit four hex digits, so the six characters and the terminator fit the
    // buffer.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Plain printable ASCII goes through in one piece; long paths are mostly that.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto byte = static_cast<unsigned char>(text[plain]);
            // Stops at whatever needs a closer look: control characters, quotes, backslashes and
            // the start of a non-ASCII sequence.
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            // Keeps the exact bytes of a non-UTF-8 file name recoverable.
            append_escape(out, 0xDC00u + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (cp < 0x20) {
                    append_escape(out, static_cast<unsigned>(cp));
                } else {
                    out.append(text, i, len);
                }
        }
        i += len;
    }
    out += '"';
}

// indent < 0 gives the one-line form.
void append_value(std::string& out, const ordered_json& value, int indent, int level) {
    const bool pretty = indent >= 0;
    // Members sit one level deeper than the closing bracket: with indent 2 at level 1, inner is
    // four spaces and outer two. Both stay empty in the one-line form.
    const std::string inner =
        pretty ? std::string(static_cast<std::size_t>(indent * (level + 1)), ' ') : "";
    const std::string outer =
        pretty ? std::string(static_cast<std::size_t>(indent * level), ' ') : "";
    const char* separator = pretty ? ",\n" : ", ";
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += pretty ? "{\n" : "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Written before each member except the first, so no comma trails the last one.
            if (!first) out += separator;
            first = false;
            out += inner;
            append_string(out, it.key());
            out += ": ";
            append_value(out, it.value(), indent, level + 1);
        }
        if (pretty) out += "\n" + outer;
        out += '}';
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += pretty ? "[\n" : "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += separator;
            first = false;
            out += inner;
            append_value(out, element, indent, level + 1);
        }
        if (pretty) out += "\n" + outer;
        out += ']';
    } else if (value.is_string()) {
        append_string(out, value.get_ref<const std::string&>());
    } else if (value.is_discarded()) {
        // The library's own dump would give "<discarded>" here, which is not JSON.
        out += "null";
    } else {
        // Numbers, booleans and null. Strings must not get this far, as the library's dump throws
        // on invalid UTF-8.
        out += value.dump();
    }
}

}  // namespace

std::string dump_json_pretty(const ordered_json& value) {
    std::string out;
    append_value(out, value, 2, 0);
    return out;
}

std::string dump_json_line(const ordered_json& value) {
    std::string out;
    append_value(out, value, -1, 0);
    return out;
}

void write_json_atomic(const fs::path& path, const ordered_json& document) {
    // The whole text is built before the file is touched, so a failure while formatting leaves the
    // target alone.
    write_file_atomic(path, dump_json_pretty(document));
}

bool read_whole_file(const fs::path& path, std::string& out) {
    // Regular files only: a FIFO or a device in a log's place must not hang or flood a reader.
    FileReadResult file = read_regular_file(path, UINT64_MAX);
    if (file.state != FileReadState::ok) return false;
    out = std::move(file.bytes);
    return true;
}

JsonFileRead read_json_document(const fs::path& path) {
    JsonFileRead result;
    try {
        FileReadResult file = read_regular_file(path, MAX_JSON_FILE_BYTES);
        if (file.state == FileReadState::missing) return result;
        // From here on something exists at the path, so each early exit counts as unreadable until
        // an object has been parsed.
        result.state = JsonFileState::unreadable;
        if (file.state != FileReadState::ok) {
            result.reason = file.reason;
            return result;
        }
        std::optional<ordered_json> value = parse_json_text(file.bytes);
        if (!value) {
            result.reason = "not valid JSON, or nested deeper than " +
                            std::to_string(MAX_JSON_DEPTH) + " levels";
        } else if (!value->is_object()) {
            result.reason = "the document is not a JSON object";
        } else {
            result.state = JsonFileState::ok;
            result.document = std::move(*value);
        }
    } catch (const std::exception& error) {
        result.state = JsonFileState::unreadable;
        // Resets the document so that an unreadable result carries an empty object, whatever step
        // threw.
        result.document = ordered_json::object();
        result.reason = error.what();
    }
    return result;
}

ordered_json read_json_file(const fs::path& path) {
    try {
        return read_json_document(path).document;
    } catch (...) {
        return ordered_json::object();
    }
}

bool json_truthy(const ordered_json& value) {
    // Signed and unsigned integers are read in their own types, so values above the signed 64-bit
    // range are not converted. Null falls to the default and is false.
    switch (value.type()) {
        case ordered_json::value_t::boolean:
            return value.get<bool>();
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;
        case ordered_json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case ordered_json::value_t::array:
        case ordered_json::value_t::object:
            return !value.empty();
        default:
            return false;
    }
}

}  // namespace clearvane
