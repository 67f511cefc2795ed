/*
 * Builds JSON text by appending to strings, without a JSON library. items_to_json walks the list
 * and writes one object per item, passing text through json_quote_ascii, non-zero time stamps
 * through format_json_double, and integers and flags as bare literals. Both formatters return
 * complete tokens and share no state, so items_to_json itself supplies just the keys, commas and
 * indentation around them.
 */
#include "core/item_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/utf8.hpp"

namespace clearvane {

std::string format_json_double(double value) {
    // Negative zero also compares equal to 0.0, so it loses its sign here instead of coming out as
    // "-0.0".
    if (value == 0.0) return "0.0";
    // JSON has no spelling for infinity or NaN; both become a zero so that the output still
    // parses.
    if (!std::isfinite(value)) return "0.0";
    // Shortest digits that round-trip, then laid out by the exponent.
    char buf[64];
    // Scientific form has the same shape at every magnitude, which the split at 'e' below relies
    // on. A sign, at most 17 digits, a point and a short exponent fit easily in 64 bytes.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    bool negative = false;
    if (!mantissa.empty() && mantissa[0] == '-') {
        negative = true;
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    std::string out;
    // The digits are held without a point and the exponent puts it back: 1.5e-04 gives "15" and
    // point -3, hence "0." + "000" + "15"; 1.2e+01 gives "12" and point 2, hence "12.0".
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                  digits.substr(static_cast<std::size_t>(point));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        char exp_buf[16];
        std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        out += exp_buf;
    }
    if (negative) out.insert(out.begin(), '-');
    return out;
}

namespace {

void append_u16(std::string& out, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", value & 0xFFFFu);
    out += buf;
}

}  // namespace

std::string json_quote_ascii(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            // The cast keeps the byte positive: 0xFF becomes 0xDCFF, while a signed char of -1
            // would give 0xDBFF, outside the low surrogates. One byte is consumed, so the loop
            // moves on.
            append_u16(out, 0xDC00u + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        // Advance before the switch, because each continue in it returns to a for loop that has no
        // increment of its own.
        i += len;
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0x10000)) {
            if (cp == 0x7F) {
                out += static_cast<char>(cp);
            } else {
                append_u16(out, static_cast<unsigned>(cp));
            }
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            append_u16(out, 0xD800u + static_cast<unsigned>(v >> 10));
            append_u16(out, 0xDC00u + static_cast<unsigned>(v & 0x3FF));
        } else {
            out += static_cast<char>(cp);
        }
    }
    out += '"';
    return out;
}

std::string items_to_json(const std::vector<CleanupItem>& items, bool details) {
    if (items.empty()) return "[]";
    std::string out = "[\n";
    auto member = [&out](const char* key, const std::string& value, bool last = false) {
        out += "    \"";
        out += key;
        out += "\": ";
        out += value;
        out += last ? "\n" : ",\n";
    };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // A time stamp as "modified_ts" has it: a number with a fraction, or 0 when unknown.
    auto stamp = [](double t) { return t > 0 || t < 0 ? format_json_double(t) : std::string("0"); };
    for (std::size_t n = 0; n < items.size(); ++n) {
        const CleanupItem& it = items[n];
        out += "  {\n";
        member("id", json_quote_ascii(it.id));
        member("path", json_quote_ascii(it.path));
        member("name", json_quote_ascii(it.name));
        member("rule_key", json_quote_ascii(it.rule_key));
        member("category", json_quote_ascii(it.category));
        member("risk", json_quote_ascii(risk_text(it.risk)));
        member("item_type", json_quote_ascii(item_kind_text(it.item_type)));
        member("size_bytes", std::to_string(it.size_bytes));
        member("file_count", std::to_string(it.file_count));
        member("modified_ts", stamp(it.modified_ts));
        member("age_days", std::to_string(it.age_days));
        member("reason", json_quote_ascii(it.reason));
        member("selected", flag(it.selected));
        member("long_path_warning", flag(it.long_path_warning));
        member("long_path_note", json_quote_ascii(it.long_path_note));
        member("longest_path_chars", std::to_string(it.longest_path_chars));
        // Exactly one member per object may pass last as true, or the commas break: this one
        // without details, project_last_change with them.
        member("long_path_truncated", flag(it.long_path_truncated), !details);
        if (details) {
            member("frees_bytes", std::to_string(it.frees_bytes));
            member("shared_files", std::to_string(it.shared_files));
            member("project_last_change", stamp(it.project_last_change), true);
        }
        out += n + 1 < items.size() ? "  },\n" : "  }\n";
    }
    out += "]";
    return out;
}

}  // namespace clearvane
