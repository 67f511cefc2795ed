#include "storage/json_files.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace clearvane {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

void append_escape(std::string& out, unsigned code) {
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
        out += "null";
    } else {
        out += value.dump();
    }
}

bool hex4_at(const std::string& text, std::size_t i, unsigned& code) {
    if (i + 4 > text.size()) return false;
    code = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const char c = text[i + k];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        code = code * 16 + digit;
    }
    return true;
}

// Rewrites \u escapes of unpaired surrogates as \ufffd; the parser refuses them otherwise.
std::string replace_lone_surrogate_escapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        unsigned code = 0;
        if (text[i + 1] != 'u' || !hex4_at(text, i + 2, code)) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        unsigned low = 0;
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high && i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
            hex4_at(text, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
            out.append(text, i, 12);
            i += 12;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            out += "\\ufffd";
            i += 6;
        } else {
            out.append(text, i, 6);
            i += 6;
        }
    }
    return out;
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
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    fs::path temp = path;
    temp += ".tmp";
    const std::string text = dump_json_pretty(document);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("Could not open " + path_to_text(temp) + " for writing");
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw std::runtime_error("Could not write " + path_to_text(temp));
        }
    }
    try {
        fs::rename(temp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

bool read_whole_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad() || buffer.bad()) return false;
    out = std::move(buffer).str();
    return true;
}

ordered_json read_json_file(const fs::path& path) {
    try {
        std::string text;
        if (!read_whole_file(path, text)) return ordered_json::object();
        ordered_json value = ordered_json::parse(text, nullptr, false);
        if (value.is_discarded() || !value.is_object()) return ordered_json::object();
        return value;
    } catch (...) {
        return ordered_json::object();
    }
}

ordered_json parse_json_lenient(const std::string& text) {
    ordered_json value = ordered_json::parse(text, nullptr, false);
    if (!value.is_discarded()) return value;
    return ordered_json::parse(replace_lone_surrogate_escapes(utf8_decode_replacing(text)), nullptr, false);
}

bool json_truthy(const ordered_json& value) {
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
