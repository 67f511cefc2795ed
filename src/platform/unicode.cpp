/*
 * Normalises UTF-8 text to NFC and lower-cases it, using the Windows API or utf8proc depending on
 * the platform. The two jobs treat bad input differently: nfc_normalize refuses the whole text,
 * while unicode_lower copies the bad bytes and goes on. Lower-casing decodes one code point at a
 * time, maps it through lower_code_point and encodes it again.
 */
#include "platform/unicode.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/path_text.hpp"
#else
#include <utf8proc.h>

#include <cstdlib>
#endif

namespace clearvane {

#ifdef _WIN32
std::optional<std::string> nfc_normalize(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of being replaced silently.
    int wide_len = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
    if (wide_len <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), wide_len);
    // This first call gives only an estimate of the length, which is why the loop below may have
    // to try again.
    int needed = NormalizeString(NormalizationC, wide.data(), wide_len, nullptr, 0);
    for (int attempt = 0; attempt < 4 && needed > 0; ++attempt) {
        std::wstring out(static_cast<std::size_t>(needed), L'\0');
        int got = NormalizeString(NormalizationC, wide.data(), wide_len, out.data(), needed);
        if (got > 0) {
            out.resize(static_cast<std::size_t>(got));
            int bytes =
                WideCharToMultiByte(CP_UTF8, 0, out.data(), got, nullptr, 0, nullptr, nullptr);
            std::string result(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, out.data(), got, result.data(), bytes, nullptr,
                                nullptr);
            return result;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        // When the buffer is too small, the negated result is a better estimate, used for the next
        // of at most four attempts.
        needed = -got;
    }
    return std::nullopt;
}
#else
std::optional<std::string> nfc_normalize(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    utf8proc_uint8_t* out = nullptr;
    // The explicit length lets the text hold NUL bytes. utf8proc_map allocates the result, which
    // has to be released with free().
    utf8proc_ssize_t len =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                     static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (len < 0) return std::nullopt;
    std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(len));
    std::free(out);
    return result;
}
#endif

}  // namespace clearvane

#include "platform/utf8.hpp"

namespace clearvane {

namespace {

char32_t lower_code_point(char32_t cp) {
#ifdef _WIN32
    // The C runtime's towlower knows only the current code page; the invariant locale
    // maps every script, including characters beyond the basic plane.
    wchar_t units[2];
    int count = 1;
    if (cp < 0x10000) {
        units[0] = static_cast<wchar_t>(cp);
    } else {
        // Beyond the basic plane UTF-16 needs a surrogate pair: U+10400 leaves 0x400 after the
        // subtraction, giving 0xD801 and 0xDC00.
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        count = 2;
    }
    wchar_t lower[2];
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, units, count, lower, 2,
                                  nullptr, nullptr, 0);
    // A lone surrogate or a failed call is not a usable answer; such cases reach the last return
    // and keep the code point unchanged.
    if (got == 1 && (lower[0] < 0xD800 || lower[0] > 0xDFFF)) return lower[0];
    if (got == 2 && lower[0] >= 0xD800 && lower[0] <= 0xDBFF && lower[1] >= 0xDC00 &&
        lower[1] <= 0xDFFF) {
        return 0x10000 + ((static_cast<char32_t>(lower[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(lower[1]) - 0xDC00);
    }
    return cp;
#else
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
#endif
}

}  // namespace

std::string unicode_lower(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // ASCII is mapped directly, without a decode or a library call.
            out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            // One bad byte is copied and decoding resumes at the next, so valid text after it is
            // still lower-cased.
            out += text[i];
            ++i;
            continue;
        }
        utf8_append(out, lower_code_point(cp));
        i += len;
    }
    return out;
}

}  // namespace clearvane
