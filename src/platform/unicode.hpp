#pragma once

#include <optional>
#include <string>

namespace clearvane {

// Unicode NFC of a UTF-8 text; nothing when the text is not valid UTF-8 or
// normalisation fails.
std::optional<std::string> nfc_normalize(const std::string& utf8);

}  // namespace clearvane

namespace clearvane {

// Lower-cases every code point of a UTF-8 text (full Unicode simple case mapping).
// Bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(const std::string& text);

}  // namespace clearvane
