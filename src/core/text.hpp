#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clearvane {

// "0 B", "1023 B", "1.50 KB", ... "2048.00 PB"; factor 1024, negatives as 0.
std::string format_bytes(std::int64_t number);
std::string format_bytes_unsigned(std::uint64_t number);

// Whole number with "," as thousands separator: 1234 -> "1,234".
std::string format_count(std::uint64_t number);

// Middle-ellipsis shortening to at most max_len characters (code points), after NFC.
std::string compact_path_text(const std::string& text, int max_len = 88);

// ASCII-only lower case; enough for the constant tables, which are all ASCII.
std::string ascii_lower(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// Lines split at LF, CR LF or CR; a final line break does not start an empty line.
std::vector<std::string> split_lines(const std::string& text);

// A decimal number such as "7.9", "-2", "0.5" or "1e3" with "." as the decimal point in
// every locale; none for anything else ("", "0x10", "inf", "1,5", "1e400").
std::optional<double> parse_decimal(std::string_view text);

// White space trimmed at both ends (ASCII and Unicode spaces).
std::string trim_space(std::string_view text);

// The text as valid UTF-8 with nothing invisible in it: every byte that is not part of valid
// UTF-8 and every byte of a control character (C0 except tab, line feed and carriage return,
// DEL, C1) is written as "\xHH", one escape per byte in lower-case hex. A backslash that
// would read as such an escape (followed by "x" and two hex digits) is written "\x5c", so
// every escape stands for exactly one byte and two different names never read the same.
std::string escape_unprintable_bytes(std::string_view text);

// One CSV field: escape_unprintable_bytes of the text, quoted only when it holds a comma, a
// double quote, CR or LF; quotes inside are doubled.
std::string csv_field(std::string_view text);

}  // namespace clearvane
