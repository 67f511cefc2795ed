/*
 * Turns UTF-8 into UTF-16 piece by piece and, on Windows, puts a stream buffer behind std::cerr
 * that uses this to write to the console. Bytes collect in pending_, the complete characters are
 * converted and written, and an unfinished sequence stays there until its remaining bytes arrive.
 * Elsewhere the installing function does nothing.
 */
#include "platform/console.hpp"

#include <iostream>
#include <streambuf>

#include "platform/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {

namespace {

// Bytes a sequence that begins with `lead` needs; 0 when `lead` cannot begin one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // Continuation bytes (0x80 to 0xBF) and values from 0xF8 up cannot begin a sequence.
    return 0;
}

}  // namespace

std::u16string utf16_from_utf8_prefix(const std::string& bytes, std::size_t& consumed) {
    std::u16string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        std::size_t len = utf8_decode(bytes, i, cp);
        if (len == 0) {
            const std::size_t want = sequence_length(static_cast<unsigned char>(bytes[i]));
            // With only E2 82 left, three bytes are wanted and two are there, so the loop stops
            // and leaves both unconsumed. E2 41 cannot become valid: E2 turns into U+FFFD and 41
            // is read as "A".
            if (want > 1 && i + want > bytes.size()) {
                // Possibly the start of a character whose rest is still to come.
                bool prefix_ok = true;
                for (std::size_t k = i + 1; k < bytes.size(); ++k) {
                    prefix_ok = prefix_ok && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
                }
                if (prefix_ok) break;
            }
            cp = 0xFFFD;
            // Skipping a single byte lets decoding resume at the very next one.
            len = 1;
        }
        if (cp >= 0x10000) {
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    consumed = i;
    return out;
}

#ifdef _WIN32
namespace {

class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    // No put area is set up, so single characters arrive here one at a time; they are held back
    // until a line feed or 4096 bytes.
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        pending_ += traits_type::to_char_type(ch);
        if (pending_.size() >= 4096 || ch == '\n') flush_complete();
        return ch;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        flush_complete();
        return count;
    }

    int sync() override {
        flush_complete();
        return 0;
    }

  private:
    void flush_complete() {
        std::size_t consumed = 0;
        const std::u16string wide = utf16_from_utf8_prefix(pending_, consumed);
        // Removed before writing, so text the console refuses is dropped and not tried again.
        pending_.erase(0, consumed);
        std::size_t written = 0;
        while (written < wide.size()) {
            DWORD done = 0;
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(wide.size() - written, 8192));
            if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(wide.data()) + written,
                               chunk, &done, nullptr) ||
                done == 0) {
                return;
            }
            written += done;
        }
    }

    HANDLE console_;
    std::string pending_;
};

}  // namespace

void use_readable_error_stream() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which makes it the test for redirection.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return;  // a pipe or a file: UTF-8 bytes as they are
    // Static because std::cerr keeps just the pointer and goes on using it after this function
    // returns.
    static ConsoleBuffer buffer(handle);
    std::cerr.rdbuf(&buffer);
}
#else
void use_readable_error_stream() {}
#endif

}  // namespace clearvane
