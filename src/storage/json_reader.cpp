// The one JSON reader of the program. It accepts everything the writer of json_files.cpp
// produces: the \udc80-\udcff escapes that stand for bytes of a name that is not UTF-8 become
// those exact bytes again, so a path survives load -> save -> load unchanged.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.hpp"
#include "storage/json_files.hpp"

namespace clearvane {

using nlohmann::ordered_json;

namespace {

// With `build` false the same grammar is only checked: nothing is stored, so a reader that
// just needs to know which lines are records pays for no values.
class Parser {
  public:
    // Keeps a view, not a copy, so the characters of `text` must outlive the parser. pos_ is not
    // reset between calls, which makes each Parser good for one document.
    Parser(std::string_view text, bool build) : text_(text), build_(build) {}

    // True only when one value with optional white space around it fills the whole text. For "{}
    // x" the object parses, but pos_ stops at the x and the last comparison fails.
    bool parse_document(ordered_json& out) {
        // A byte-order mark left by an editor is not part of the document.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        skip_space();
        if (!parse_value(out, 0)) return false;
        skip_space();
        return pos_ == text_.size();
    }

  private:
    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool consume(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool consume_word(std::string_view word) {
        // substr clamps its length, so a text cut short such as "tru" compares unequal instead of
        // being read past its end. What follows the word is not looked at here: "truex" passes,
        // then fails in the caller, which wants a comma, a closing bracket or the end of the text.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // The first character alone picks the branch, so callers skip white space beforehand. `depth`
    // counts the containers already open around this value; just the two container branches add to
    // it.
    bool parse_value(ordered_json& out, std::size_t depth) {
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case '{':
                return parse_object(out, depth + 1);
            case '[':
                return parse_array(out, depth + 1);
            case '"': {
                if (!build_) return parse_string(nullptr);
                std::string text;
                if (!parse_string(&text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                // The value is stored before the word is checked. That is harmless because a false
                // result travels up through every caller and the half-built document is dropped.
                if (build_) out = true;
                return consume_word("true");
            case 'f':
                if (build_) out = false;
                return consume_word("false");
            case 'n':
                if (build_) out = nullptr;
                return consume_word("null");
            default:
                // Any other character lands here as well; parse_number refuses it unless it is a
                // minus sign or a digit.
                return parse_number(out);
        }
    }

    bool parse_object(ordered_json& out, std::size_t depth) {
        // Checked before going deeper, as each level costs stack. The outermost container has
        // depth 1, so MAX_JSON_DEPTH nested containers are accepted and one more fails the
        // document.
        if (depth > MAX_JSON_DEPTH) return false;
        ++pos_;
        if (build_) out = ordered_json::object();
        skip_space();
        // The empty object is settled before the loop. Inside it a key must follow each comma, so
        // {"a":1,} fails when '}' is met where a quote is needed.
        if (consume('}')) return true;
        for (;;) {
            skip_space();
            std::string key;
            // The quote has to be tested here, because parse_string steps over its first character
            // without looking at it.
            if (pos_ >= text_.size() || text_[pos_] != '"' ||
                !parse_string(build_ ? &key : nullptr)) {
                return false;
            }
            skip_space();
            if (!consume(':')) return false;
            skip_space();
            ordered_json value;
            if (!parse_value(value, depth)) return false;
            // A repeated key overwrites the earlier value but keeps the earlier place:
            // {"a":1,"b":2,"a":3} gives a = 3, then b = 2.
            if (build_) out[key] = std::move(value);
            skip_space();
            if (consume('}')) return true;
            if (!consume(',')) return false;
        }
    }

    bool parse_array(ordered_json& out, std::size_t depth) {
        if (depth > MAX_JSON_DEPTH) return false;
        ++pos_;
        if (build_) out = ordered_json::array();
        skip_space();
        // As with objects, only an empty array may close without a value, so [1,] fails:
        // parse_value finds no number in "]".
        if (consume(']')) return true;
        for (;;) {
            skip_space();
            ordered_json value;
            if (!parse_value(value, depth)) return false;
            if (build_) out.push_back(std::move(value));
            skip_space();
            if (consume(']')) return true;
            if (!consume(',')) return false;
        }
    }

    // Reads four hex digits of either case, most significant first: "00e9" gives 14 * 16 + 9 =
    // 233. pos_ moves only on success; after a failure `code` may hold a partial result and must
    // not be used.
    bool parse_hex4(unsigned& code) {
        if (pos_ + 4 > text_.size()) return false;
        code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text_[pos_ + k];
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
        pos_ += 4;
        return true;
    }

    // After "\u" and its four digits have been read as `code`.
    bool append_unicode_escape(unsigned code, std::string* out) {
        if (out == nullptr) {
            // Only the digits of a pair's second half need checking, as below.
            if (code >= 0xD800 && code <= 0xDBFF) {
                // This follows the same steps as append_unicode_escape_to, so pos_ ends at the
                // same place whether or not values are built. Without that the two modes could
                // disagree about which texts are valid.
                const std::size_t mark = pos_;
                unsigned low = 0;
                if (!(consume('\\') && consume('u') && parse_hex4(low) && low >= 0xDC00 &&
                      low <= 0xDFFF)) {
                    pos_ = mark;
                }
            }
            return true;
        }
        return append_unicode_escape_to(code, *out);
    }

    bool append_unicode_escape_to(unsigned code, std::string& out) {
        if (code >= 0xD800 && code <= 0xDBFF) {
            const std::size_t mark = pos_;
            unsigned low = 0;
            // The order matters: each step moves pos_ only if the one before it matched, and `low`
            // has a meaning only after parse_hex4 succeeded.
            if (consume('\\') && consume('u') && parse_hex4(low) && low >= 0xDC00 &&
                low <= 0xDFFF) {
                utf8_append(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
            pos_ = mark;
            utf8_append(out, 0xFFFD);
            return true;
        }
        if (code >= 0xDC80 && code <= 0xDCFF) {
            // The writer's form of one byte that is not UTF-8.
            out += static_cast<char>(code - 0xDC00);
            return true;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            utf8_append(out, 0xFFFD);
            return true;
        }
        utf8_append(out, code);
        return true;
    }

    // Copies each run of ordinary bytes in one piece, then deals with the byte that ended the run:
    // the closing quote, an escape or an error. A null `out` means check only. After a failure
    // `out` may hold the part read so far.
    bool parse_string(std::string* out) {
        ++pos_;  // the opening quote
        for (;;) {
            const std::size_t start = pos_;
            while (pos_ < text_.size()) {
                // The comparison needs an unsigned byte. Where char is signed, bytes from 0x80 up
                // would be negative and would be refused as control characters.
                const auto byte = static_cast<unsigned char>(text_[pos_]);
                if (byte == '"' || byte == '\\' || byte < 0x20) break;
                ++pos_;
            }
            // Bytes that are not UTF-8 are kept as they are: a hand-edited file in another
            // encoding keeps its names byte for byte.
            if (out != nullptr) out->append(text_, start, pos_ - start);
            if (pos_ >= text_.size()) return false;
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') return false;  // a raw control character
            if (pos_ >= text_.size()) return false;
            const char escape = text_[pos_++];
            // Zero means there is no simple replacement to append. None of the short escapes
            // stands for a zero byte, and the 'u' branch appends its own result.
            char plain = 0;
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    plain = escape;
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!parse_hex4(code) || !append_unicode_escape(code, out)) return false;
                    break;
                }
                default:
                    return false;
            }
            if (plain != 0 && out != nullptr) *out += plain;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Walks the JSON grammar by hand first and converts afterwards, since std::from_chars alone
    // would also take forms JSON does not have, such as "inf" or "01". The conversion runs in
    // check mode too, so both modes refuse the same numbers.
    bool parse_number(ordered_json& out) {
        const std::size_t start = pos_;
        const bool negative = consume('-');
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
        // A leading zero ends the integer part at once. In "01" the 1 stays unread and the caller
        // fails on it.
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        bool integer = true;
        if (consume('.')) {
            integer = false;
            if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            // At most one sign is taken, so "1e+-5" fails at the digit test below.
            if (!consume('+')) consume('-');
            if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Whole numbers stay exact while they fit: negative ones as signed 64-bit, others as
        // unsigned. One that is too large, such as 18446744073709551616, falls through and is
        // stored as a double.
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    if (build_) out = value;
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    if (build_) out = value;
                    return true;
                }
            }
        }
        // from_chars ignores the locale, so "1.5" reads the same under a comma locale.
        double value = 0;
        const auto parsed = std::from_chars(first, last, value);
        // A number outside the range of double, such as 1e999, fails the whole document rather
        // than becoming infinity.
        if (parsed.ec != std::errc() || parsed.ptr != last) return false;
        if (build_) out = value;
        return true;
    }

    std::string_view text_;
    bool build_;
    // Index of the next unread byte. It never passes text_.size(), which consume_word relies on:
    // substr throws for a start beyond the end.
    std::size_t pos_ = 0;
};

}  // namespace

// Bad grammar and exceptions thrown while building, such as running out of memory, both end as
// nullopt, so the caller cannot tell them apart.
std::optional<ordered_json> parse_json_text(std::string_view text) {
    try {
        ordered_json value;
        Parser parser(text, true);
        if (!parser.parse_document(value)) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

bool is_json_object_text(std::string_view text) {
    try {
        std::size_t first = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        // A look at the first real character turns away empty text, arrays and scalars before any
        // parsing. The parser then starts again from the beginning and skips the mark and the
        // white space itself.
        while (first < text.size() && (text[first] == ' ' || text[first] == '\t' ||
                                       text[first] == '\n' || text[first] == '\r')) {
            ++first;
        }
        if (first >= text.size() || text[first] != '{') return false;
        ordered_json unused;
        Parser parser(text, false);
        return parser.parse_document(unused);
    } catch (...) {
        return false;
    }
}

ordered_json parse_json_lenient(const std::string& text) {
    // Failure is reported inside the value: a discarded value differs from the null that the text
    // "null" gives, so callers have to test for it.
    auto value = parse_json_text(text);
    return value ? std::move(*value) : ordered_json(ordered_json::value_t::discarded);
}

}  // namespace clearvane
