#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clearvane {

// "0 B", "1023 B", "1.50 KB", ... "2048.00 PB"; factor 1024, negatives as 0.
std::string format_bytes(std::int64_t number);
std::string format_bytes_unsigned(std::uint64_t number);

// Whole number with "," as thousands separator: 1234 -> "1,234".
std::string format_count(std::uint64_t number);
std::string format_count_signed(std::int64_t number);

// Middle-ellipsis shortening to at most max_len characters (code points), after NFC.
std::string compact_path_text(const std::string& text, int max_len = 88);

// ASCII-only lower case; enough for the constant tables, which are all ASCII.
std::string ascii_lower(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// Lines split at LF, CR LF or CR; a final line break does not start an empty line.
std::vector<std::string> split_lines(const std::string& text);

// White space trimmed at both ends (ASCII and Unicode spaces).
std::string trim_space(std::string_view text);

}  // namespace clearvane
