#pragma once

#include <cstddef>
#include <string>

namespace clearvane {

// Decodes one code point at text[i]; returns the sequence length, or 0 when the
// bytes there are not valid UTF-8 (overlong forms and surrogates included).
inline std::size_t utf8_decode(const std::string& text, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

inline void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Splits a text into characters: each valid code point is one character, and each
// byte that is not part of valid UTF-8 counts as a character of its own.
inline std::size_t utf8_char_length(const std::string& text, std::size_t i) {
    char32_t cp = 0;
    std::size_t len = utf8_decode(text, i, cp);
    return len == 0 ? 1 : len;
}

// The text with every byte that is not part of valid UTF-8 replaced by `replacement`: U+FFFD
// gives what a replacing decoder shows, "" drops such bytes as a strict encoder would.
inline std::string clean_utf8(const std::string& text, const std::string& replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            out += replacement;
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

inline const std::string UTF8_REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

inline std::size_t utf8_char_count(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_char_length(text, i)) ++count;
    return count;
}

// The first `count` characters of a text, counted as utf8_char_length counts them.
inline std::string utf8_prefix(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < text.size(); ++n) end += utf8_char_length(text, end);
    return text.substr(0, end);
}

// The text as a replacing decoder gives it: each byte that is not part of valid UTF-8
// becomes U+FFFD.
inline std::string utf8_decode_replacing(const std::string& bytes) {
    return clean_utf8(bytes, UTF8_REPLACEMENT_CHARACTER);
}

}  // namespace clearvane
