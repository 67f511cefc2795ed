/*
 * Formats sizes and counts for display, shortens, trims and splits text, parses decimals and
 * escapes bytes for output. Numbers are written and read without the C locale, so results are the
 * same on every desktop. Shortening, trimming and escaping step through UTF-8 by whole characters,
 * using the platform helpers, so that a multi-byte character isn't cut in two. csv_field builds on
 * escape_unprintable_bytes, and the functions share no changing state.
 */
#include "core/text.hpp"

#include <charconv>
#include <system_error>

#include "platform/unicode.hpp"
#include "platform/utf8.hpp"

namespace clearvane {

// Divides by 1024 until the value drops below it or PB is reached: 1536 becomes "1.50 KB". Plain
// bytes carry no decimals, and the largest 64-bit number reads "16384.00 PB".
std::string format_bytes_unsigned(std::uint64_t number) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    if (number < 1024) return std::to_string(number) + " B";
    double value = static_cast<double>(number);
    int unit = 0;
    while (unit < 5 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    // to_chars ignores the C locale: a desktop session under a comma locale still reads "1.50".
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, written.ptr) + " " + units[unit];
}

// A negative size reads "0 B"; a bare cast would turn it into a huge unsigned number.
std::string format_bytes(std::int64_t number) {
    return format_bytes_unsigned(number < 0 ? 0 : static_cast<std::uint64_t>(number));
}

std::string format_count(std::uint64_t number) {
    std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    // Length of the incomplete first group. 1234567 has seven digits, so lead is 1 and commas fall
    // before indices 1 and 4: "1,234,567". Adding 3 before subtracting lead keeps the unsigned sum
    // from going below zero.
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Keeps the head and tail of a long text with an ellipsis between them; max_len counts characters,
// the ellipsis included. At 24, keep is 23, the head takes 18 and the tail 5. At 10, the head
// takes 4 and the tail 5.
std::string compact_path_text(const std::string& text, int max_len) {
    if (text.empty() || max_len <= 0) return "";
    // Composed first, so that a letter and its combining accent count as one character where a
    // composed form exists. If normalizing fails, the text is used as it is.
    std::string normal = nfc_normalize(text).value_or(text);
    const std::size_t length = utf8_char_count(normal);
    if (length <= static_cast<std::size_t>(max_len)) return normal;
    if (max_len == 1) return "\u2026";
    const int keep = max_len - 1;
    int head = max_len >= 20 ? std::max(18, keep / 2) : std::max(1, keep / 2);
    // Takes effect at max_len 2, where keep is 1: the head drops to 0 and the result is the
    // ellipsis and the last character.
    if (head >= keep) head = keep - 1;
    const int tail = std::max(1, keep - head);

    // Byte offsets of the head's end and the tail's start.
    std::size_t head_end = 0;
    for (int n = 0; n < head; ++n) head_end += utf8_char_length(normal, head_end);
    std::size_t tail_start = 0;
    const std::size_t skip = length - static_cast<std::size_t>(tail);
    for (std::size_t n = 0; n < skip; ++n) tail_start += utf8_char_length(normal, tail_start);
    return normal.substr(0, head_end) + "\u2026" + normal.substr(tail_start);
}

// Changes only A to Z. Bytes of multi-byte UTF-8 characters lie above that range and pass through,
// whatever the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::optional<double> parse_decimal(std::string_view text) {
    // Sign, digits with at most one ".", then an optional exponent; no hex, "inf" or "nan",
    // and never the locale's decimal comma.
    std::string_view body = text;
    // The sign is taken off here because from_chars refuses a leading "+"; a minus is applied
    // again at the end. "-1.5e3" is parsed as 1.5e3 and returned as -1500.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    std::size_t i = 0;
    bool digit = false;
    bool point = false;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Rejects "", "+" and "."; passing this test also proves that text isn't empty, which
    // text.front() below relies on.
    if (!digit) return std::nullopt;
    if (i < body.size()) {
        if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        // An exponent needs digits. Without this test from_chars would stop before the "e" of
        // "1e".
        if (i == body.size()) return std::nullopt;
        for (; i < body.size(); ++i) {
            if (body[i] < '0' || body[i] > '9') return std::nullopt;
        }
    }
    double value = 0.0;
    const char* end = body.data() + body.size();
    const auto parsed = std::from_chars(body.data(), end, value, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;  // out of range too
    return text.front() == '-' ? -value : value;
}

// Accepts LF, CR and CRLF, also mixed. A break at the very end opens no further line, but blank
// lines inside are kept: "a\n\nb\r\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.emplace_back(text, start, i - start);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

namespace {

bool is_space_at(const std::string& text, std::size_t i, std::size_t& len) {
    char32_t cp = 0;
    len = utf8_decode(text, i, cp);
    // A byte that can't be decoded counts as text, not space, so trimming keeps it.
    if (len == 0) return false;
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string trim_space(std::string_view view) {
    std::string text(view);
    std::size_t start = 0, len = 0;
    while (start < text.size() && is_space_at(text, start, len)) start += len;
    // Walk forward remembering where the last non-space character ended.
    std::size_t end = start;
    // On a text of spaces alone start is already at the end, so the loop doesn't run and the
    // result is empty. Spaces between words stay because end moves past them with the next
    // character.
    for (std::size_t i = start; i < text.size();) {
        if (is_space_at(text, i, len)) {
            i += len;
        } else {
            i += utf8_char_length(text, i);
            end = i;
        }
    }
    return text.substr(start, end - start);
}

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void append_byte_escape(std::string& out, unsigned char byte) {
    static const char DIGITS[] = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
}

}  // namespace

std::string escape_unprintable_bytes(std::string_view view) {
    const std::string text(view);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8_decode(text, i, cp);
        const bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F ||
                             (cp >= 0x80 && cp <= 0x9F);
        // Must be tested before control: with a length of 0 that branch would never advance. One
        // bad byte is escaped, and decoding resumes at the next.
        if (len == 0) {
            append_byte_escape(out, static_cast<unsigned char>(text[i]));
            ++i;
        } else if (control) {
            // Escapes the encoded bytes, not the code point: U+0085 becomes \xc2\x85.
            for (std::size_t k = 0; k < len; ++k) {
                append_byte_escape(out, static_cast<unsigned char>(text[i + k]));
            }
            i += len;
        } else if (cp == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   is_hex_digit(text[i + 2]) && is_hex_digit(text[i + 3])) {
            // Text that already looks like an escape gets its backslash escaped, so a literal \x41
            // comes out as \x5cx41 and can't be mistaken for an escaped byte.
            append_byte_escape(out, '\\');
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

// Escapes first, then quotes only if a comma, quote or line break remains. Inner quotes are
// doubled: a"b becomes "a""b".
std::string csv_field(std::string_view raw) {
    const std::string text = escape_unprintable_bytes(raw);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace clearvane
