#include "storage/json_files.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/data_dirs.hpp"
#include "storage_fixture.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::read_file_bytes;
using testing::StorageTest;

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

TEST(JsonReader, LenientParseReadsLoneSurrogatesAndBadBytes) {
    const ordered_json odd = parse_json_lenient(dump_json_line(ordered_json({{"p", "x\xFFy"}})));
    ASSERT_TRUE(odd.is_object());
    EXPECT_EQ(odd["p"], "x\xEF\xBF\xBDy");

    const ordered_json raw = parse_json_lenient("{\"p\": \"a\xC3\"}");
    ASSERT_TRUE(raw.is_object());
    EXPECT_EQ(raw["p"], "a\xEF\xBF\xBD");

    // An escaped backslash before "udc80" is ordinary text, and a proper pair stays a pair.
    const ordered_json pair = parse_json_lenient("{\"p\": \"\\\\udc80 \\ud83d\\ude00\"}");
    ASSERT_TRUE(pair.is_object());
    EXPECT_EQ(pair["p"], "\\udc80 \xF0\x9F\x98\x80");

    EXPECT_TRUE(parse_json_lenient("{\"p\": ").is_discarded());
}

TEST(JsonReader, TruthinessFollowsEmptinessAndZero) {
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
    write_json_atomic(target, sample_document());
    EXPECT_EQ(read_file_bytes(target), dump_json_pretty(sample_document()));
    EXPECT_FALSE(fs::exists(tree_.path("deep/er/settings.json.tmp")));
    EXPECT_EQ(read_json_file(target), sample_document());
}

TEST_F(JsonFileTest, FailedWriteLeavesPreviousFileIntact) {
    const fs::path target = tree_.file_with("keep/settings.json", "{\"old\": true}");
    // A folder where the temporary file should go makes the write fail before any rename.
    tree_.file("keep/settings.json.tmp/blocker");
    EXPECT_ANY_THROW(write_json_atomic(target, sample_document()));
    EXPECT_EQ(read_file_bytes(target), "{\"old\": true}");
}

TEST_F(JsonFileTest, FailedRenameIsReportedAndDropsTheTemporaryFile) {
    // A non-empty folder at the target cannot be replaced by a file.
    tree_.file("busy/settings.json/inside");
    const fs::path target = tree_.path("busy/settings.json");
    EXPECT_THROW(write_json_atomic(target, sample_document()), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::exists(target / "inside"));
    EXPECT_FALSE(fs::exists(tree_.path("busy/settings.json.tmp")));
}

TEST_F(JsonFileTest, TolerantReadGivesEmptyObjectForAnythingButAnObject) {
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
        {"not_utf8", "{\"scan_root\": \"/x\xFF\"}", ordered_json::object()},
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
    EXPECT_EQ(app_data_dir(), data_dir());
    EXPECT_TRUE(fs::is_directory(data_dir()));
    const struct {
        fs::path (*get)();
        const char* name;
    } folders[] = {
        {logs_dir, "logs"}, {manifests_dir, "manifests"}, {support_bundles_dir, "support_bundles"}};
    for (const auto& folder : folders) {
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
    EXPECT_THROW(app_data_dir(), fs::filesystem_error);
}

TEST_F(DataDirTest, ResourcePathJoinsOntoTheBaseFolder) {
    set_resource_base_dir(tree_.path("install"));
    EXPECT_EQ(resource_path("assets/clearvane_icon.ico"),
              tree_.path("install") / "assets" / "clearvane_icon.ico");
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
    EXPECT_EQ(resource_base_for_program(tree_.path("usr/bin") / "clearvane"), tree_.path("usr/bin"));
    tree_.dir("usr/share/clearvane/assets");
    EXPECT_EQ(resource_base_for_program(tree_.path("usr/bin") / "clearvane"),
              tree_.path("usr") / "share" / "clearvane");
    // A program in some other folder keeps its own folder.
    tree_.dir("opt/tool");
    EXPECT_EQ(resource_base_for_program(tree_.path("opt/tool") / "clearvane"), tree_.path("opt/tool"));
}

}  // namespace
}  // namespace clearvane
