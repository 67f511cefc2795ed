/*
 * Pins down the storage layer's JSON text and files: a pretty and a one-line writer, a parser that
 * is strict on syntax but tolerant of odd string bytes, atomic replacement of a file, and a file
 * read that falls back to an empty object. Writer and parser depend on each other, since bytes
 * that are not UTF-8 are written as escapes which the parser turns back into bytes. The later
 * tests cover where the data folders and the program's assets are found.
 */
#include "storage/json_files.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/data_dirs.hpp"
#include "storage_fixture.hpp"
#include "support/file_size_limit.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::names_in;
using testing::read_file_bytes;
using testing::StorageTest;

// Holds one value of each JSON shape, shared by the writer and file tests. Two expected texts
// below spell out its bytes, so a change here has to be made in both. In nested, z stands before
// a, so sorted keys would show.
ordered_json sample_document() {
    ordered_json doc = ordered_json::object();
    doc["scan_root"] = "C:\\Users\\J\xC3\xBCrgen\\\"work\"";
    doc["flag"] = true;
    doc["count"] = 42;
    doc["ratio"] = 1.5;
    doc["empty_list"] = ordered_json::array();
    doc["empty_map"] = ordered_json::object();
    doc["list"] = ordered_json::array({"a", 1, nullptr});
    doc["nested"] = ordered_json::object({{"z", 1}, {"a", ordered_json::array({true})}});
    return doc;
}

TEST(JsonWriter, PrettyLayoutKeepsOrderAndUtf8) {
    const std::string expected =
        "{\n"
        "  \"scan_root\": \"C:\\\\Users\\\\J\xC3\xBCrgen\\\\\\\"work\\\"\",\n"
        "  \"flag\": true,\n"
        "  \"count\": 42,\n"
        "  \"ratio\": 1.5,\n"
        "  \"empty_list\": [],\n"
        "  \"empty_map\": {},\n"
        "  \"list\": [\n"
        "    \"a\",\n"
        "    1,\n"
        "    null\n"
        "  ],\n"
        "  \"nested\": {\n"
        "    \"z\": 1,\n"
        "    \"a\": [\n"
        "      true\n"
        "    ]\n"
        "  }\n"
        "}";
    EXPECT_EQ(dump_json_pretty(sample_document()), expected);
}

TEST(JsonWriter, OneLineFormUsesSpacedSeparators) {
    // No line break may appear here, because the activity log holds one record per line. The
    // library's own compact dump() puts no spaces after commas and colons.
    EXPECT_EQ(dump_json_line(sample_document()),
              "{\"scan_root\": \"C:\\\\Users\\\\J\xC3\xBCrgen\\\\\\\"work\\\"\", \"flag\": true, "
              "\"count\": 42, \"ratio\": 1.5, \"empty_list\": [], \"empty_map\": {}, "
              "\"list\": [\"a\", 1, null], \"nested\": {\"z\": 1, \"a\": [true]}}");
}

TEST(JsonWriter, EscapesControlCharactersAndKeepsOddBytesRecoverable) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"bad\xFFname", "\"bad\\udcffname\""},
        {"\x7f", "\"\x7f\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump_json_line(ordered_json(c.text)), c.expected) << c.expected;
    }
}

TEST(JsonReader, ReadsBackEveryStringTheWriterProduces) {
    // The three-byte text holds a stray continuation byte, a NUL and a lead byte with nothing
    // after it; its length is given because the NUL would end a plain literal. The last text is a
    // literal backslash followed by udc80, so the writer must escape the backslash or it would
    // come back as the byte 0x80.
    const std::string texts[] = {
        "x\xFFy",
        std::string("\x80\x00\xC3", 3),
        "ok \xE2\x82\xAC \xF0\x9F\x98\x80 \"q\" \\ \n\t\x01",
        "\xED\xA0\x80",  // an encoded surrogate is not UTF-8 either
        "\\udc80",
    };
    for (const auto& text : texts) {
        const ordered_json line = ordered_json({{"p", text}});
        const ordered_json pretty = ordered_json({{"k" + text, ordered_json::array({text})}});
        EXPECT_EQ(parse_json_text(dump_json_line(line)), line) << dump_json_line(line);
        EXPECT_EQ(parse_json_text(dump_json_pretty(pretty)), pretty) << dump_json_pretty(pretty);
    }
}

TEST(JsonReader, ParsesStrictJsonWithTolerantStrings) {
    const struct {
        std::string text;
        std::optional<ordered_json> expected;
    } cases[] = {
        {"{\"a\": [1, -2, 3.5, 1e3, true, false, null]}",
         ordered_json({{"a", {1, -2, 3.5, 1000.0, true, false, nullptr}}})},
        {"\xEF\xBB\xBF{\"bom\": 1}", ordered_json({{"bom", 1}})},
        {"{\"raw\": \"a\xC3\"}", ordered_json({{"raw", "a\xC3"}})},
        {"{\"pair\": \"\\ud83d\\ude00\"}", ordered_json({{"pair", "\xF0\x9F\x98\x80"}})},
        {"{\"lone\": \"\\ud83d x \\udc10\"}",
         ordered_json({{"lone", "\xEF\xBF\xBD x \xEF\xBF\xBD"}})},
        {"{\"big\": 18446744073709551615, \"neg\": -9223372036854775808}",
         ordered_json({{"big", 18446744073709551615ULL}, {"neg", INT64_MIN}})},
        {"[" + std::string(MAX_JSON_DEPTH - 1, '[') + std::string(MAX_JSON_DEPTH, ']'),
         std::nullopt},  // filled below: exactly the cap is fine
        {"[" + std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH + 1, ']'),
         std::nullopt},
        {"{\"a\": 1,}", std::nullopt},
        {"{\"a\": 1} x", std::nullopt},
        {"{\"a\": 01}", std::nullopt},
        {"{\"a\": 1e999}", std::nullopt},
        {"{\"a\": \"tab\there\"}", std::nullopt},
        {"{\"a\": \"\\x\"}", std::nullopt},
        {"", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto value = parse_json_text(c.text);
        // The check that builds nothing agrees with the reader.
        EXPECT_EQ(is_json_object_text(c.text), value.has_value() && value->is_object())
            << c.text.substr(0, 60);
        // Index 6 is the text with exactly MAX_JSON_DEPTH open brackets, whose expected field is
        // not compared. A case inserted before it shifts the index, and this number has to follow.
        // The next case has one bracket more and is refused.
        if (i == 6) {
            EXPECT_TRUE(value.has_value()) << "depth at the cap";
            continue;
        }
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text.substr(0, 60);
        if (value) {
            EXPECT_EQ(*value, *c.expected) << c.text;
        }
    }
    EXPECT_TRUE(parse_json_lenient("{\"p\": ").is_discarded());
}

TEST(JsonReader, TruthinessFollowsEmptinessAndZero) {
    // Content is not looked into: "no", [0] and {"a": 0} are truthy because they are not empty.
    const struct {
        ordered_json value;
        bool truthy;
    } cases[] = {
        {nullptr, false},
        {false, false},
        {true, true},
        {0, false},
        {-3, true},
        {0.0, false},
        {0.25, true},
        {"", false},
        {"no", true},
        {ordered_json::array(), false},
        {ordered_json::array({0}), true},
        {ordered_json::object(), false},
        {ordered_json::object({{"a", 0}}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(json_truthy(c.value), c.truthy) << c.value.dump();
}

class JsonFileTest : public StorageTest {};

TEST_F(JsonFileTest, AtomicWriteCreatesFoldersAndReplacesTarget) {
    const fs::path target = tree_.path("deep/er/settings.json");
    write_json_atomic(target, ordered_json::object({{"a", 1}}));
    // The second write finds a file in place and must replace it whole; the folder check then
    // shows that no temporary file is left.
    write_json_atomic(target, sample_document());
    EXPECT_EQ(read_file_bytes(target), dump_json_pretty(sample_document()));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(read_json_file(target), sample_document());
}

#ifndef _WIN32
TEST_F(JsonFileTest, FailedWriteLeavesPreviousFileIntact) {
    const fs::path target = tree_.file_with("keep/settings.json", "{\"old\": true}");
    // Room for a few bytes only: the write of the temporary file fails part-way, as on a
    // full disk.
    const int status = testing::run_with_file_size_limit(8, [&] {
        // 0 stands for the expected exception, 1 for a write that went through unnoticed. The old
        // file survives because the new text goes to a temporary file first.
        try {
            write_json_atomic(target, sample_document());
        } catch (const fs::filesystem_error&) {
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "the failure reaches the caller";
    EXPECT_EQ(read_file_bytes(target), "{\"old\": true}");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
}
#endif

TEST_F(JsonFileTest, FailedRenameIsReportedAndDropsTheTemporaryFile) {
    // A non-empty folder at the target cannot be replaced by a file.
    tree_.file("busy/settings.json/inside");
    const fs::path target = tree_.path("busy/settings.json");
    // Here the temporary file can be written and the rename is the step that fails, so this path
    // needs its own clean-up.
    EXPECT_THROW(write_json_atomic(target, sample_document()), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::exists(target / "inside"));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST_F(JsonFileTest, TolerantReadGivesEmptyObjectForAnythingButAnObject) {
    // Valid JSON that is not an object (array, number, null) gives {} just as broken text does.
    // The 150,000 nested brackets exceed the depth cap and are refused. An integer beyond 64 bits
    // is kept as a double.
    const struct {
        const char* name;
        std::string content;
        ordered_json expected;
    } cases[] = {
        {"empty", "", ordered_json::object()},
        {"truncated", "{\"scan_root\": \"/x\", \"include_l", ordered_json::object()},
        {"not_json", "scan_root = /x", ordered_json::object()},
        {"array", "[{\"scan_root\": \"/x\"}]", ordered_json::object()},
        {"number", "12", ordered_json::object()},
        {"null", "null", ordered_json::object()},
        {"not_utf8", "{\"scan_root\": \"/x\xFF\"}",
         ordered_json::object({{"scan_root", "/x\xFF"}})},
        {"too_deep", "{\"a\": " + std::string(150000, '[') + std::string(150000, ']') + "}",
         ordered_json::object()},
        {"object", "{\"b\": 1, \"a\": [2]}", ordered_json::object({{"b", 1}, {"a", {2}}})},
        {"huge_number", "{\"n\": 123456789012345678901234567890}",
         ordered_json::object({{"n", 123456789012345678901234567890.0}})},
    };
    for (const auto& c : cases) {
        const fs::path file = tree_.file_with(std::string("read/") + c.name + ".json", c.content);
        EXPECT_EQ(read_json_file(file), c.expected) << c.name;
    }
    EXPECT_EQ(read_json_file(tree_.path("read/missing.json")), ordered_json::object());
    EXPECT_EQ(read_json_file(tree_.dir("read/a_folder.json")), ordered_json::object());
}

class DataDirTest : public StorageTest {};

TEST_F(DataDirTest, FoldersLiveUnderTheChosenHomeAndAreCreatedOnDemand) {
    EXPECT_FALSE(fs::exists(data_dir()));
    // data_dir() just names the folder; app_data_dir() also creates it, so the check above has to
    // come first.
    EXPECT_EQ(app_data_dir(), data_dir());
    EXPECT_TRUE(fs::is_directory(data_dir()));
    const struct {
        fs::path (*get)();
        const char* name;
    } folders[] = {
        {logs_dir, "logs"}, {manifests_dir, "manifests"}, {support_bundles_dir, "support_bundles"}};
    for (const auto& folder : folders) {
        // Starting from nothing in each round makes every getter create the data folder as well as
        // its own.
        fs::remove_all(data_dir());
        EXPECT_EQ(folder.get(), data_dir() / folder.name);
        EXPECT_TRUE(fs::is_directory(data_dir() / folder.name)) << folder.name;
    }
    EXPECT_EQ(settings_file_path(), data_dir() / "settings.json");
}

TEST_F(DataDirTest, DataFolderThatCannotBeCreatedIsReported) {
    // A file standing where the folder belongs.
    fs::create_directories(data_dir().parent_path());
    tree_.file_with(fs::relative(data_dir(), tree_.root()).string(), "not a folder");
    // Unlike log_event, which swallows the same obstacle, this call lets the error reach its
    // caller.
    EXPECT_THROW(app_data_dir(), fs::filesystem_error);
}

TEST_F(DataDirTest, ResourcePathJoinsOntoTheBaseFolder) {
    set_resource_base_dir(tree_.path("install"));
    EXPECT_EQ(resource_path("assets/clearvane_icon.ico"),
              tree_.path("install") / "assets" / "clearvane_icon.ico");
    // An empty path drops the override, and the base folder is worked out by default again.
    set_resource_base_dir({});
    const fs::path base = resource_base_dir();
    EXPECT_FALSE(base.empty());
    EXPECT_EQ(resource_path("assets/clearvane_icon.png"), base / "assets" / "clearvane_icon.png");
}

TEST_F(DataDirTest, InstalledProgramFindsItsAssetsUnderShare) {
    // Build tree: assets beside the program.
    tree_.dir("build/assets");
    EXPECT_EQ(resource_base_for_program(tree_.path("build") / "clearvane"), tree_.path("build"));
    // Installed layout: <prefix>/bin/clearvane with <prefix>/share/clearvane/assets.
    tree_.dir("usr/bin");
    // bin alone is not enough: without share/clearvane/assets the program's own folder is the
    // answer. The same call below gives the share folder once the assets exist, so the result
    // follows the disk at the time of the call.
    EXPECT_EQ(resource_base_for_program(tree_.path("usr/bin") / "clearvane"),
              tree_.path("usr/bin"));
    tree_.dir("usr/share/clearvane/assets");
    EXPECT_EQ(resource_base_for_program(tree_.path("usr/bin") / "clearvane"),
              tree_.path("usr") / "share" / "clearvane");
    // A program in some other folder keeps its own folder.
    tree_.dir("opt/tool");
    EXPECT_EQ(resource_base_for_program(tree_.path("opt/tool") / "clearvane"),
              tree_.path("opt/tool"));
}

}  // namespace
}  // namespace clearvane
