/*
 * Pins the text helpers that format sizes and counts, parse decimals, shorten paths, trim blanks
 * and escape unprintable bytes. Most tests are tables of input and expected output, where the edge
 * cases carry the rules. Two of them run under a comma-decimal locale, since number texts must not
 * change with the user's locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/text.hpp"
#include "support/comma_locale.hpp"

namespace clearvane {
namespace {

TEST(FormatBytes, UnitsAndRounding) {
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it divides to 1023.999
    // and prints as 1024.00 KB. PB is the largest unit, so 2^61 bytes stay 2048.00 PB, and a
    // negative size reads as zero.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741824, "1.00 GB"},
        {1099511627776LL, "1.00 TB"},
        {1125899906842624LL * 2048, "2048.00 PB"},
        {-5, "0 B"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(format_bytes(n), text) << n;
}

TEST(FormatBytes, DecimalPointIsADotUnderACommaLocale) {
    const testing::CommaLocale comma;
    CLEARVANE_REQUIRE_COMMA_LOCALE(comma);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50");  // the locale is really in force
    EXPECT_EQ(format_bytes(3806330), "3.63 MB");
    EXPECT_EQ(format_bytes_unsigned(1536), "1.50 KB");
    EXPECT_EQ(format_count(1234567), "1,234,567");
}

TEST(ParseDecimal, AcceptsPlainDecimalsOnlyInEveryLocale) {
    const testing::CommaLocale comma;
    CLEARVANE_REQUIRE_COMMA_LOCALE(comma);
    // The whole text must be a number: a comma is refused even though this locale uses it as the
    // decimal point, and so are a leading blank and a cut exponent. 1e400 is too large for a
    // double and gives no value instead of infinity.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"7.9", 7.9},
        {"0.5", 0.5},
        {"12", 12.0},
        {"-2", -2.0},
        {"+3", 3.0},
        {".25", 0.25},
        {"4.", 4.0},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1e400", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<double> parsed = parse_decimal(text);
        // Must stop here on a mismatch, since the comparison below dereferences the parsed value.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (expected) {
            EXPECT_DOUBLE_EQ(*parsed, *expected) << text;
        }
    }
    // Overflow through sheer digit count, without an exponent, is refused as well.
    EXPECT_EQ(parse_decimal(std::string(400, '9')), std::nullopt);
}

TEST(FormatCount, ThousandsSeparators) {
    EXPECT_EQ(format_count(0), "0");
    EXPECT_EQ(format_count(999), "999");
    EXPECT_EQ(format_count(1000), "1,000");
    EXPECT_EQ(format_count(1234567), "1,234,567");
}

TEST(CompactPathText, Shortening) {
    EXPECT_EQ(compact_path_text("abcdefghij", 5), "ab\u2026ij");
    EXPECT_EQ(compact_path_text("abcdefghij", 1), "\u2026");
    EXPECT_EQ(compact_path_text("abcdefghij", 0), "");
    EXPECT_EQ(compact_path_text("", 10), "");
    EXPECT_EQ(compact_path_text("abc", 10), "abc");

    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
    // The default width is 88: 43 leading characters, the ellipsis and 44 trailing ones.
    const std::string shortened = compact_path_text(hundred);
    EXPECT_EQ(shortened, hundred.substr(0, 43) + "\u2026" + hundred.substr(56));

    // Lengths count code points, not bytes: 30 two-byte letters shortened to 20.
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += "\u00e9";
    const std::string w = compact_path_text(wide, 20);
    std::string expected;
    // The split is not always even: width 20 keeps 18 letters in front and one behind the
    // ellipsis, while width 5 above keeps two on each side.
    for (int i = 0; i < 18; ++i) expected += "\u00e9";
    expected += "\u2026\u00e9";
    EXPECT_EQ(w, expected);
}

TEST(CompactPathText, NormalisesToNfcBeforeMeasuring) {
    // "e" + combining acute is two code points; NFC makes it one, which fits.
    const std::string decomposed =
        "caf"
        "e\u0301";
    EXPECT_EQ(compact_path_text(decomposed, 4), "caf\u00e9");
}

TEST(CompactPathText, InvalidUtf8CountsEachByte) {
    // The literal is split because a hex escape takes every hex digit that follows, so "\xfecdef"
    // would be read as one escape.
    const std::string raw = std::string("ab\xff\xfe") + "cdefgh";
    const std::string out = compact_path_text(raw, 5);
    EXPECT_EQ(out, std::string("ab\u2026gh"));
}

TEST(TrimSpace, AsciiAndUnicodeSpaces) {
    EXPECT_EQ(trim_space("  a b \t\n"), "a b");
    EXPECT_EQ(trim_space("\u00a0x\u3000"), "x");
    EXPECT_EQ(trim_space("   "), "");
}

// Each escape stands for one byte of the name, so no two names read the same.
TEST(EscapeUnprintableBytes, EveryInvisibleOrInvalidByteBecomesOneEscape) {
    // Tab, LF and CR stay as they are. The NUL case passes its length, 8, because the string would
    // otherwise end at the NUL. A backslash becomes \x5c only before an x and two hex digits, so
    // "\x4" at the end is kept.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"/work/caf\xC3\xA9/node_modules", "/work/caf\xC3\xA9/node_modules"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"c1 \xC2\x9b", "c1 \\xc2\\x9b"},
        {"raw\xE9\xFF", "raw\\xe9\\xff"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        // A backslash is itself unless it would read as an escape.
        {"C:\\xampp\\htdocs", "C:\\xampp\\htdocs"},
        {"lit\\x1b", "lit\\x5cx1b"},
        {"lit\\xAB", "lit\\x5cxAB"},
        {"end\\x4", "end\\x4"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_unprintable_bytes(c.in), c.out) << c.in;
    // The raw byte gives a\x1b and the typed text gives a\x5cx1b; without the escaped backslash
    // both would read the same.
    EXPECT_NE(escape_unprintable_bytes("a\x1b"), escape_unprintable_bytes("a\\x1b"));
}

}  // namespace
}  // namespace clearvane
