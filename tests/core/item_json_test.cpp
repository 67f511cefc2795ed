/*
 * Pins the exact text written when items are saved as JSON. Number formatting and string quoting
 * are tested alone first, then a complete array is compared byte for byte, including indentation
 * and key order. Numbers must read back to the same double, and strings must come out as pure
 * ASCII.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/item_json.hpp"

namespace clearvane {
namespace {

TEST(JsonDouble, ShortestRoundTripWithFraction) {
    // Whole values keep ".0" so that they still read as floating point. The switch to exponent
    // form lies between 1e15 and 1e16 at the top and between 0.0001 and 0.00001 at the bottom.
    // Doubles near 1718000000 are about 2.4e-7 apart, so seven decimals are enough to identify the
    // third value.
    const std::vector<std::pair<double, std::string>> cases = {
        {1718000000.0, "1718000000.0"},
        {1718000000.5, "1718000000.5"},
        {1718000000.123456789, "1718000000.1234567"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e17, "1.5e+17"},
        {123.0, "123.0"},
        {-2.5, "-2.5"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(format_json_double(v), text);
}

TEST(JsonDouble, RoundTripsTimestampLikeValues) {
    // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
    std::mt19937_64 gen(42);
    std::uniform_int_distribution<std::int64_t> sec(1000000000, 2000000000);
    std::uniform_int_distribution<std::int64_t> nsec(0, 999999999);
    for (int i = 0; i < 20000; ++i) {
        const double v = static_cast<double>(sec(gen)) + static_cast<double>(nsec(gen)) * 1e-9;
        const std::string text = format_json_double(v);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        // The values stay near 1e9 to 2e9, far below the exponent form, so a missing point would
        // mean the fraction was lost.
        EXPECT_NE(text.find('.'), std::string::npos) << text;
        // Shortest: dropping the last digit must no longer round-trip (unless it is ".0").
        if (text.size() > 3 && text.substr(text.size() - 2) != ".0") {
            // Text ending in ".0" is left out because "1718000000." without the zero still parses
            // to the same number.
            const std::string shorter = text.substr(0, text.size() - 1);
            EXPECT_NE(std::strtod(shorter.c_str(), nullptr), v) << text;
        }
    }
}

TEST(JsonQuote, AsciiEscaping) {
    EXPECT_EQ(json_quote_ascii("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_quote_ascii("C:\\x"), "\"C:\\\\x\"");
    // Newline and tab have short escapes; a control character without one is written as four hex
    // digits.
    EXPECT_EQ(json_quote_ascii("\n\t\x01"), "\"\\n\\t\\u0001\"");
    EXPECT_EQ(json_quote_ascii("caf\u00e9"), "\"caf\\u00e9\"");
    EXPECT_EQ(json_quote_ascii("\u2026"), "\"\\u2026\"");
    // Code points above U+FFFF need two escapes. 0x1F600 - 0x10000 is 0xF600; its upper ten bits
    // give d83d and its lower ten give de00.
    EXPECT_EQ(json_quote_ascii("\U0001F600"), "\"\\ud83d\\ude00\"");
    // Bytes that are not UTF-8 keep their identity as lone low surrogates.
    EXPECT_EQ(json_quote_ascii(std::string("a\xff") + "b"), "\"a\\udcffb\"");
    // 0xc3 begins a two-byte sequence but the string ends there, so it is kept as 0xdc00 + 0xc3
    // and not read past the end.
    EXPECT_EQ(json_quote_ascii(std::string("\xc3")), "\"\\udcc3\"");
}

TEST(ItemsJson, LayoutAndKeyOrder) {
    EXPECT_EQ(items_to_json({}), "[]");
    CleanupItem item;
    item.id = "os_junk:x/.DS_Store";
    item.path = "x/.DS_Store";
    item.name = ".DS_Store";
    item.rule_key = "os_junk";
    item.category = "OS metadata files";
    item.risk = LOW_RISK;
    item.item_type = ItemKind::file;
    item.size_bytes = 12;
    item.file_count = 1;
    item.modified_ts = 1700000000.0;
    item.age_days = 3;
    item.reason = "r";
    // The text is exact, so adding, renaming or moving a key breaks this test. The last five keys
    // show the defaults of fields not set above, and the last one has no comma.
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"id\": \"os_junk:x/.DS_Store\",\n"
        "    \"path\": \"x/.DS_Store\",\n"
        "    \"name\": \".DS_Store\",\n"
        "    \"rule_key\": \"os_junk\",\n"
        "    \"category\": \"OS metadata files\",\n"
        "    \"risk\": \"Low Risk\",\n"
        "    \"item_type\": \"File\",\n"
        "    \"size_bytes\": 12,\n"
        "    \"file_count\": 1,\n"
        "    \"modified_ts\": 1700000000.0,\n"
        "    \"age_days\": 3,\n"
        "    \"reason\": \"r\",\n"
        "    \"selected\": false,\n"
        "    \"long_path_warning\": false,\n"
        "    \"long_path_note\": \"\",\n"
        "    \"longest_path_chars\": 0,\n"
        "    \"long_path_truncated\": false\n"
        "  }\n"
        "]";
    EXPECT_EQ(items_to_json({item}), expected);
    item.modified_ts = 0;
    // A zero time is written as the integer 0 and not as 0.0. The comma and newline in the
    // searched text are what tell the two apart.
    EXPECT_NE(items_to_json({item, item}).find("\"modified_ts\": 0,\n"), std::string::npos);
    EXPECT_NE(items_to_json({item, item}).find("  },\n  {\n"), std::string::npos);
}

}  // namespace
}  // namespace clearvane
