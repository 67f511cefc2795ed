/*
 * Exercises loading, migrating and saving of the user settings document, the JSON file
 * settings.json in the data folder. Most tests either put raw text on disk with write_settings and
 * load it, or save a UserSettings and compare the resulting keys, values or bytes. Migration tests
 * skip the disk and pass a document through migrate_settings_document, then
 * user_settings_from_document, in that order. The fixture supplies a temporary home and data
 * folder. Damaged input must still yield usable defaults, and the load notice is state that is
 * emptied when it is taken.
 */
#include "storage/settings.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage_fixture.hpp"
#include "support/file_size_limit.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::read_file_bytes;
using testing::StorageTest;

// The exact key order of a saved file. Tests compare it with keys_of by vector equality, so a key
// that is added, dropped or moved in the document has to change here too.
const std::vector<std::string> DOCUMENT_KEYS = {
    "scan_root",
    "include_low",
    "include_review",
    "include_caution",
    "confirm_before_cleanup",
    "auto_select_low",
    "scan_mode",
    "min_age_days",
    "min_size_mb",
    "v067_caution_default_applied",
    "v068_scan_mode_default_applied",
    "v071_scan_settings_simplified",
    "v071_scan_settings_polish_applied",
    "v071_scan_settings_clarity_applied",
    "v071_scan_settings_streamlined",
    "v076_quality_competitive_features",
    "saved_workspaces",
    "custom_targets_enabled",
    "custom_target_names",
    "exclude_entries",
    "disabled_builtin_rule_keys",
    "v076_artifact_coverage_features",
    "v09107_node_modules_only_mode",
    "v09109_scan_mode_risk_order_applied",
};

// The subset of DOCUMENT_KEYS that marks finished migration steps. A new flag belongs in both
// lists: here so that all_flags_except can set it, and above so that the key order still matches.
const std::vector<std::string> MIGRATION_FLAGS = {
    "v067_caution_default_applied",       "v068_scan_mode_default_applied",
    "v071_scan_settings_simplified",      "v071_scan_settings_polish_applied",
    "v071_scan_settings_clarity_applied", "v071_scan_settings_streamlined",
    "v076_quality_competitive_features",  "v076_artifact_coverage_features",
    "v09107_node_modules_only_mode",      "v09109_scan_mode_risk_order_applied",
};

// ordered_json iterates in insertion order, so the result reflects the order in the file. The
// default nlohmann json type sorts its keys and would hide an ordering mistake.
std::vector<std::string> keys_of(const ordered_json& doc) {
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Builds a document as if every migration but one had already run. The chosen flag is left out
// altogether, not stored as false. An argument that matches no flag gives a document with all of
// them set, which is how tests rule migrations out.
ordered_json all_flags_except(const std::string& missing) {
    ordered_json doc = ordered_json::object();
    for (const auto& flag : MIGRATION_FLAGS) {
        if (flag != missing) doc[flag] = true;
    }
    return doc;
}

class SettingsTest : public StorageTest {
  protected:
    // Puts text on disk exactly as given, bypassing the save code, so a test can plant broken JSON
    // or raw bytes. The folder is created first because a test may call this before anything has
    // been saved. The path is handed over relative to the tree's root.
    void write_settings(const std::string& text) {
        fs::create_directories(data_dir());
        tree_.file_with(fs::relative(data_dir() / "settings.json", tree_.root()).string(), text);
    }
};

TEST_F(SettingsTest, FirstRunGivesDefaultsAndFirstSaveWritesEveryKeyInOrder) {
    // Nothing has been written yet, so these values come from the defaults, with the fixture's
    // home as the scan root.
    const UserSettings settings = load_user_settings();
    EXPECT_EQ(settings.scan_root, home_.string());
    EXPECT_EQ(settings.scan_mode, ScanMode::conservative);
    EXPECT_TRUE(settings.include_low);
    EXPECT_FALSE(settings.include_review);
    EXPECT_FALSE(settings.include_caution);
    EXPECT_TRUE(settings.confirm_before_cleanup);
    EXPECT_EQ(settings.min_age_days, "0");
    EXPECT_EQ(settings.min_size_mb, "0");
    EXPECT_TRUE(settings.saved_workspaces.empty());
    EXPECT_FALSE(settings.custom_targets_enabled);
    EXPECT_TRUE(settings.custom_target_names.empty());
    EXPECT_TRUE(settings.exclude_entries.empty());
    EXPECT_TRUE(settings.disabled_builtin_rule_keys.empty());

    save_user_settings(settings);
    const ordered_json saved = read_json_file(data_dir() / "settings.json");
    EXPECT_EQ(keys_of(saved), DOCUMENT_KEYS);
    // A fresh file already carries every flag as true, so the next load has no reason to migrate
    // choices the user has just made.
    for (const auto& flag : MIGRATION_FLAGS) EXPECT_EQ(saved[flag], true) << flag;
    EXPECT_EQ(saved["auto_select_low"], false);
    EXPECT_EQ(saved["saved_workspaces"], ordered_json::array());
    // The lock file stays behind after a save. The exact list also shows that no temporary file is
    // left in the folder.
    EXPECT_EQ(testing::names_in(data_dir()),
              (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

TEST_F(SettingsTest, DocumentCarriesTheWindowStateAndNormalisesItsLists) {
    UserSettings settings;
    settings.scan_root = "  /work/space ";
    settings.include_low = false;
    settings.include_review = true;
    settings.include_caution = true;
    settings.confirm_before_cleanup = false;
    settings.scan_mode = ScanMode::custom;
    settings.min_age_days = "30";
    // Filter fields are free text: a value that is not a number must reach the file unchanged
    // instead of being replaced or rejected.
    settings.min_size_mb = "abc";
    // Covers trimming and duplicates together. "/a/b/" loses its trailing separator, "/A/B" then
    // equals it when case is ignored and is dropped, and the first spelling wins, which leaves
    // "/a/b" and "/c".
    settings.saved_workspaces = {"/a/b/", "/A/B", "/c"};
    settings.custom_targets_enabled = true;
    // One entry may hold several names. "out; .turbo" is cut at the semicolon into "out" and
    // ".turbo", and "OUT" is then dropped as a repeat of "out".
    settings.custom_target_names = {"out; .turbo", "OUT"};
    settings.exclude_entries = {"vendor", "Vendor", "/x/y"};
    settings.disabled_builtin_rule_keys = {"python_cache", "node_modules", "bower_components"};

    const ordered_json doc = build_settings_document(settings);
    EXPECT_EQ(keys_of(doc), DOCUMENT_KEYS);
    EXPECT_EQ(doc["scan_root"], "  /work/space ");
    EXPECT_EQ(doc["include_low"], false);
    EXPECT_EQ(doc["include_review"], true);
    EXPECT_EQ(doc["include_caution"], true);
    EXPECT_EQ(doc["confirm_before_cleanup"], false);
    EXPECT_EQ(doc["scan_mode"], "Custom");
    EXPECT_EQ(doc["min_age_days"], "30");
    EXPECT_EQ(doc["min_size_mb"], "abc");
    EXPECT_EQ(doc["custom_targets_enabled"], true);
#ifndef _WIN32
    // Checked only off Windows, where stored paths keep their forward slashes.
    EXPECT_EQ(doc["saved_workspaces"], ordered_json::array({"/a/b", "/c"}));
#endif
    EXPECT_EQ(doc["custom_target_names"], ordered_json::array({"out", ".turbo"}));
    EXPECT_EQ(doc["exclude_entries"], ordered_json::array({"vendor", "/x/y"}));
    EXPECT_EQ(doc["disabled_builtin_rule_keys"],
              ordered_json::array({"bower_components", "node_modules", "python_cache"}));

    // Loading the saved file has to return the normalised lists, not the raw ones set above, while
    // the scan root keeps its surrounding spaces.
    save_user_settings(settings);
    const UserSettings loaded = load_user_settings();
    EXPECT_EQ(loaded.scan_root, "  /work/space ");
    EXPECT_EQ(loaded.scan_mode, ScanMode::custom);
    EXPECT_FALSE(loaded.include_low);
    EXPECT_TRUE(loaded.include_review);
    EXPECT_TRUE(loaded.include_caution);
    EXPECT_FALSE(loaded.confirm_before_cleanup);
    EXPECT_EQ(loaded.min_size_mb, "abc");
    EXPECT_EQ(loaded.custom_target_names, (std::vector<std::string>{"out", ".turbo"}));
    EXPECT_EQ(loaded.disabled_builtin_rule_keys, settings.disabled_builtin_rule_keys);
}

// One migration scenario: the stored document, then the mode and the three category switches
// expected once it has been migrated and read. The name is printed when a check fails.
struct MigrationCase {
    const char* name;
    ordered_json document;
    ScanMode mode;
    bool low, review, caution;
};

TEST_F(SettingsTest, MigrationsRunInOrderAndDecideTheStartingScope) {
    // With no flags at all, the full chain of steps runs: neither the stored Comprehensive mode
    // nor its caution switch survives, and the result is conservative with only the low category
    // on.
    ordered_json no_flags_comprehensive = {{"scan_mode", "Comprehensive"},
                                           {"include_caution", true}};
    // Only the last step is still due. It turns the node-only mode into conservative, and the
    // stored include_review of true gives way to that mode's own scope.
    ordered_json node_only_before_risk_order =
        all_flags_except("v09109_scan_mode_risk_order_applied");
    node_only_before_risk_order["scan_mode"] = "Node modules only";
    node_only_before_risk_order["include_review"] = true;
    // No step is due here, so this tests reading alone. The short word "Comprehensive" is still
    // accepted, and the mode turns on all three categories even though the document stores them as
    // false.
    ordered_json comprehensive_alias = all_flags_except("");
    comprehensive_alias.update({{"scan_mode", "Comprehensive"},
                                {"include_low", false},
                                {"include_review", false},
                                {"include_caution", false}});
    // Custom has its own fallback when the category keys are absent: low and review on, caution
    // off. That differs from the first-run defaults, where review is off.
    ordered_json custom_without_categories = all_flags_except("");
    custom_without_categories["scan_mode"] = "Custom";
    // The missing caution flag switches caution off once, but the user's other choices, low off
    // and review on, must come through untouched.
    ordered_json custom_before_caution_default = all_flags_except("v067_caution_default_applied");
    custom_before_caution_default.update({{"scan_mode", "Custom"},
                                          {"include_low", false},
                                          {"include_review", true},
                                          {"include_caution", true}});
    ordered_json custom_before_streamlined = all_flags_except("v071_scan_settings_streamlined");
    custom_before_streamlined.update({{"scan_mode", "Custom"}, {"include_caution", true}});
    // A mode of only spaces counts as no choice and ends as conservative, so the stored
    // include_review of true has no effect. The next case, " Recommended ", shows that padding
    // around a known word is ignored and that this step leaves the mode alone.
    ordered_json blank_mode_before_risk_order =
        all_flags_except("v09109_scan_mode_risk_order_applied");
    blank_mode_before_risk_order.update({{"scan_mode", "   "}, {"include_review", true}});
    ordered_json recommended_before_risk_order =
        all_flags_except("v09109_scan_mode_risk_order_applied");
    recommended_before_risk_order["scan_mode"] = " Recommended ";

    const MigrationCase cases[] = {
        {"no flags, Comprehensive", no_flags_comprehensive, ScanMode::conservative, true, false,
         false},
        {"node only before risk order", node_only_before_risk_order, ScanMode::conservative, true,
         false, false},
        {"Comprehensive alias", comprehensive_alias, ScanMode::comprehensive, true, true, true},
        {"Custom without categories", custom_without_categories, ScanMode::custom, true, true,
         false},
        {"Custom before caution default", custom_before_caution_default, ScanMode::custom, false,
         true, false},
        {"Custom before streamlined", custom_before_streamlined, ScanMode::custom, true, true,
         false},
        {"blank mode before risk order", blank_mode_before_risk_order, ScanMode::conservative, true,
         false, false},
        {"Recommended before risk order", recommended_before_risk_order, ScanMode::recommended,
         true, true, false},
    };
    for (const auto& c : cases) {
        // Migration edits its argument in place, and the table is const, so each case works on its
        // own copy.
        ordered_json doc = c.document;
        migrate_settings_document(doc);
        const UserSettings settings = user_settings_from_document(doc);
        EXPECT_EQ(settings.scan_mode, c.mode) << c.name;
        EXPECT_EQ(settings.include_low, c.low) << c.name;
        EXPECT_EQ(settings.include_review, c.review) << c.name;
        EXPECT_EQ(settings.include_caution, c.caution) << c.name;
        EXPECT_EQ(doc["v09109_scan_mode_risk_order_applied"], true) << c.name;
    }
}

TEST_F(SettingsTest, MigrationStepsSetTheirFlagsAndOnlyAddMissingLists) {
    // Starts with a single flag set, so the other steps are still due. The braces around "/kept"
    // make a one-element array, which must survive, while the absent lists are filled in as empty
    // arrays.
    ordered_json doc = {{"v071_scan_settings_simplified", true},
                        {"include_caution", true},
                        {"auto_select_low", true},
                        {"saved_workspaces", {"/kept"}},
                        {"scan_mode", "Recommended"}};
    migrate_settings_document(doc);
    EXPECT_EQ(doc["include_caution"], false);
    EXPECT_EQ(doc["auto_select_low"], false);
    EXPECT_EQ(doc["saved_workspaces"], ordered_json::array({"/kept"}));
    EXPECT_EQ(doc["custom_targets_enabled"], false);
    EXPECT_EQ(doc["custom_target_names"], ordered_json::array());
    EXPECT_EQ(doc["exclude_entries"], ordered_json::array());
    EXPECT_EQ(doc["disabled_builtin_rule_keys"], ordered_json::array());
    EXPECT_EQ(doc["scan_mode"], "Recommended");
    for (const auto& flag : MIGRATION_FLAGS) {
        if (flag == "v068_scan_mode_default_applied" || flag == "v09107_node_modules_only_mode") {
            continue;  // only the first-run branch of step 1 sets the first; nothing sets the
                       // second
        }
        EXPECT_EQ(doc[flag], true) << flag;
    }

    // A file this program wrote never triggers a step again.
    UserSettings settings;
    // Custom mode with caution on is the combination that earlier steps would rewrite, so an
    // unchanged document shows that none of them ran.
    settings.scan_mode = ScanMode::custom;
    settings.include_caution = true;
    ordered_json written = build_settings_document(settings);
    const ordered_json before = written;
    migrate_settings_document(written);
    EXPECT_EQ(written, before);
}

TEST_F(SettingsTest, DisabledRuleKeysKeepOnlyBuiltInKeysAndSaveSorted) {
    ordered_json doc = all_flags_except("");
    // Mixes valid keys with an unknown name, a number and a null. Only the two built-in keys
    // remain, and because they are held in a std::set they are saved in sorted order whatever
    // order they came in.
    doc["disabled_builtin_rule_keys"] = {"python_cache", "no_such_rule", "node_modules", 7,
                                         nullptr};
    const UserSettings settings = user_settings_from_document(doc);
    EXPECT_EQ(settings.disabled_builtin_rule_keys,
              (std::set<std::string>{"node_modules", "python_cache"}));
    EXPECT_EQ(build_settings_document(settings)["disabled_builtin_rule_keys"],
              ordered_json::array({"node_modules", "python_cache"}));
}

// Each mode is stored under the words earlier versions wrote, and a file this program wrote
// reads back to the same mode and saves to the same bytes.
TEST_F(SettingsTest, EveryScanModeKeepsItsStoredWordsAndBytes) {
    // The x delimiter in the raw strings is needed: "Conservative (Lowest risk)" contains a
    // closing parenthesis followed by a quote, which would end a plain raw string too early. The
    // text includes the key and one space after the colon, so the file's formatting is checked as
    // well.
    const std::pair<ScanMode, const char*> modes[] = {
        {ScanMode::conservative, R"x("scan_mode": "Conservative (Lowest risk)")x"},
        {ScanMode::node_only, R"x("scan_mode": "Node modules only")x"},
        {ScanMode::recommended, R"x("scan_mode": "Recommended")x"},
        {ScanMode::comprehensive, R"x("scan_mode": "Comprehensive (Caution)")x"},
        {ScanMode::custom, R"x("scan_mode": "Custom")x"},
    };
    for (const auto& [mode, stored] : modes) {
        UserSettings settings;
        settings.scan_root = "/work";
        settings.scan_mode = mode;
        // Gives the categories the values the mode implies, so that loading has nothing to adjust
        // and the second save can match byte for byte. A mode without a preset returns null and
        // keeps the default switches.
        if (const ScanModePreset* preset = scan_mode_preset(mode)) {
            settings.include_low = preset->include_low;
            settings.include_review = preset->include_review;
            settings.include_caution = preset->include_caution;
        }
        save_user_settings(settings);
        const std::string first = read_file_bytes(data_dir() / "settings.json");
        EXPECT_NE(first.find(stored), std::string::npos) << stored;
        const UserSettings loaded = load_user_settings();
        EXPECT_EQ(loaded.scan_mode, mode) << stored;
        save_user_settings(loaded);
        EXPECT_EQ(read_file_bytes(data_dir() / "settings.json"), first) << stored;
    }
}

TEST_F(SettingsTest, UnknownKeysAndFilterTextsSurviveASave) {
    // The keys are out of order on purpose and one is unknown. The save must put the known keys
    // back in DOCUMENT_KEYS order and append the unknown one after them.
    write_settings(R"({"scan_root": "/w", "min_size_mb": "lots", "min_age_days": "7",
                       "legacy_window_geometry": "800x600", "v071_scan_settings_simplified": true})");
    save_user_settings(load_user_settings());
    const ordered_json saved = read_json_file(data_dir() / "settings.json");
    std::vector<std::string> expected_keys = DOCUMENT_KEYS;
    expected_keys.push_back("legacy_window_geometry");
    EXPECT_EQ(keys_of(saved), expected_keys);
    EXPECT_EQ(saved["legacy_window_geometry"], "800x600");
    EXPECT_EQ(saved["min_size_mb"], "lots");
    EXPECT_EQ(saved["min_age_days"], "7");
    EXPECT_EQ(saved["scan_root"], "/w");
}

TEST_F(SettingsTest, NamesThatAreNotUtf8SurviveLoadSaveLoad) {
    // Neither byte is valid UTF-8 here: 0xE9 would need continuation bytes but is followed by a
    // hyphen, and 0xFF cannot occur in UTF-8 at all. File names on POSIX systems may contain such
    // bytes.
    const std::string odd = "/w/caf\xE9-\xFF";
    UserSettings settings = load_user_settings();
    settings.scan_root = odd;
    settings.saved_workspaces = {odd, "/plain"};
    settings.exclude_entries = {odd};
    settings.custom_target_names = {"out\xFF"};
    save_user_settings(settings);
    EXPECT_NE(read_file_bytes(data_dir() / "settings.json").find("\\udcff"), std::string::npos);

    const UserSettings loaded = load_user_settings();
    // An empty notice shows that the escaped surrogates were read as normal content and the file
    // was not set aside as unreadable.
    EXPECT_EQ(take_settings_load_notice(), "");
    EXPECT_EQ(loaded.scan_root, odd);
#ifndef _WIN32
    // Windows names are UTF-16, so a saved workspace goes through its own conversion there.
    EXPECT_EQ(loaded.saved_workspaces, (std::vector<std::string>{odd, "/plain"}));
#endif
    EXPECT_EQ(loaded.exclude_entries, (std::vector<std::string>{odd}));
    EXPECT_EQ(loaded.custom_target_names, (std::vector<std::string>{"out\xFF"}));

    // A second round gives the same bytes: nothing drifts towards U+FFFD.
    const std::string first = read_file_bytes(data_dir() / "settings.json");
    save_user_settings(loaded);
    EXPECT_EQ(read_file_bytes(data_dir() / "settings.json"), first);

    // A hand-edited file in a single-byte encoding keeps its bytes too.
    write_settings("{\"scan_root\": \"/w\xFE\", \"v071_scan_settings_simplified\": true}");
    EXPECT_EQ(load_user_settings().scan_root, "/w\xFE");
}

TEST_F(SettingsTest, UnreadableFileIsKeptAsideLoggedAndToldOnce) {
    // The comma after the last array element makes this invalid JSON. The load then ignores the
    // whole document, including the intact scan_root in front of the error.
    write_settings("{\"scan_root\": \"/mine\", \"saved_workspaces\": [\"/a\",],}");
    const UserSettings settings = load_user_settings();
    EXPECT_EQ(settings.scan_root, home_.string());

    // 2026-03-01T09:15:02Z is the fixture's clock.
    const fs::path kept = data_dir() / "settings.json.unreadable-20260301T091502Z";
    ASSERT_TRUE(fs::exists(kept));
    // The damaged file is moved, not copied: the original name is free afterwards, and the bytes
    // under the new name are unchanged.
    EXPECT_FALSE(fs::exists(data_dir() / "settings.json"));
    EXPECT_EQ(read_file_bytes(kept),
              "{\"scan_root\": \"/mine\", \"saved_workspaces\": [\"/a\",],}");

    const std::string notice = take_settings_load_notice();
    EXPECT_NE(notice.find("settings.json.unreadable-20260301T091502Z"), std::string::npos)
        << notice;
    // Taking the notice also clears it, so the user is told once per incident.
    EXPECT_EQ(take_settings_load_notice(), "");

    const std::string log = read_file_bytes(data_dir() / "logs" / "clearvane_events.jsonl");
    EXPECT_NE(log.find("\"event_type\": \"settings_unreadable\""), std::string::npos) << log;
    EXPECT_NE(log.find("unreadable-20260301T091502Z"), std::string::npos) << log;

    // The next save writes a fresh file; the kept one stays as it was.
    save_user_settings(settings);
    EXPECT_TRUE(fs::exists(data_dir() / "settings.json"));
    EXPECT_TRUE(fs::exists(kept));

    // A file damaged while the program runs is kept aside by the save itself, under a
    // name of its own when the first one is taken.
    write_settings("{broken");
    // The clock still gives the same second, so the first kept name is already in use and the save
    // has to choose the suffix -2 instead of overwriting the earlier copy. It then writes a good
    // file from the settings in memory.
    save_user_settings(settings);
    EXPECT_EQ(read_file_bytes(data_dir() / "settings.json.unreadable-20260301T091502Z-2"),
              "{broken");
    EXPECT_EQ(read_json_file(data_dir() / "settings.json")["scan_root"], settings.scan_root);
}

#ifndef _WIN32
TEST_F(SettingsTest, HostileSettingsFilesCountAsUnreadable) {
    const fs::path settings = data_dir() / "settings.json";
    const struct {
        const char* name;
        // Each case is a function, not a ready-made file, because the data folder is wiped before
        // every round. An ASSERT inside one of these lambdas leaves only the lambda, so the checks
        // in the loop still run.
        std::function<void()> make;
    } cases[] = {
        {"nested 150,000 levels",
         [&] {
             // Every bracket is closed, so this is well-formed JSON and only its depth can make it
             // unreadable. The size case below writes 17 shifted left by 20, or 17,825,792
             // characters, just past the limit of 16,777,216. Reading the FIFO could block for
             // lack of a writer, and /dev/zero has no end, so neither can simply be read through.
             write_settings("{\"a\": " + std::string(150000, '[') + std::string(150000, ']') + "}");
         }},
        {"larger than 16 MiB",
         [&] { write_settings("{\"a\": \"" + std::string(17u << 20, 'x') + "\"}"); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", settings); }},
        {"folder", [&] { fs::create_directories(settings / "inside"); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        c.make();
        const UserSettings loaded = load_user_settings();
        EXPECT_EQ(loaded.scan_root, home_.string()) << c.name;
        // Taking the notice here also empties it for the next round, so each case has to produce
        // its own.
        EXPECT_NE(take_settings_load_notice(), "") << c.name;
        // symlink_status looks at the entry itself and does not follow a link. The name must be
        // free before the save below, which then has to create a regular file and not write
        // through whatever was there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(settings))) << c.name;
        save_user_settings(loaded);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings))) << c.name;
    }
}
#endif

TEST_F(SettingsTest, DamagedOrHandEditedFilesNeverStopStartUp) {
    // None of these texts is a usable JSON object, so each must fall back to the defaults. The
    // binary case passes its length of 5 because the text starts with a null character, which
    // would otherwise end it at once.
    const struct {
        const char* name;
        std::string content;
    } damaged[] = {
        {"empty", ""},
        {"truncated", "{\"scan_root\": \"/w\", \"scan_mo"},
        {"array", "[\"scan_root\", \"/w\"]"},
        {"binary", std::string("\0\x01\x02PK", 5)},
        {"deeply nested", "{\"scan_root\": " + std::string(100000, '[')},
        {"trailing comma", "{\"scan_root\": \"/w\",}"},
    };
    for (const auto& c : damaged) {
        write_settings(c.content);
        const UserSettings settings = load_user_settings();
        EXPECT_EQ(settings.scan_root, home_.string()) << c.name;
        EXPECT_EQ(settings.scan_mode, ScanMode::conservative) << c.name;
        EXPECT_TRUE(settings.include_low && !settings.include_review && !settings.include_caution)
            << c.name;
    }

    // Valid JSON with the wrong type in nearly every field. The load converts what it can and
    // falls back per field, instead of setting the whole file aside. The flags are 1, not true,
    // and the document is still read.
    write_settings(R"({"scan_root": 5, "scan_mode": ["Custom"], "include_low": "yes",
        "confirm_before_cleanup": 0, "min_age_days": 123456789012345678901234567890,
        "min_size_mb": null, "saved_workspaces": "/p1; /p2", "custom_targets_enabled": "x",
        "custom_target_names": {"out": 1}, "exclude_entries": [null, "vendor", 3, ["x"]],
        "disabled_builtin_rule_keys": "node_modules",
        "v071_scan_settings_simplified": 1, "v067_caution_default_applied": 1,
        "v071_scan_settings_polish_applied": 1, "v071_scan_settings_clarity_applied": 1,
        "v071_scan_settings_streamlined": 1, "v076_quality_competitive_features": 1,
        "v076_artifact_coverage_features": 1, "v09109_scan_mode_risk_order_applied": 1})");
    const UserSettings odd = load_user_settings();
    EXPECT_EQ(odd.scan_root, "5");
    EXPECT_EQ(odd.scan_mode, ScanMode::conservative);
    EXPECT_FALSE(odd.confirm_before_cleanup);
    // The 30-digit number does not fit in 64 bits, so the parser holds it as a floating-point
    // value. Its exact text is left open; it must only be non-empty and not the default "0".
    EXPECT_FALSE(odd.min_age_days.empty());
    EXPECT_NE(odd.min_age_days, "0");
    EXPECT_EQ(odd.min_size_mb, "0");
#ifndef _WIN32
    EXPECT_EQ(odd.saved_workspaces, (std::vector<std::string>{"/p1", "/p2"}));
#endif
    EXPECT_TRUE(odd.custom_targets_enabled);
    EXPECT_TRUE(odd.custom_target_names.empty());
    // Simple values in a list become text, so 3 is kept as "3", while the null and the nested list
    // are dropped. A bare text in place of a list is accepted too, as the next check shows.
    EXPECT_EQ(odd.exclude_entries, (std::vector<std::string>{"vendor", "3"}));
    EXPECT_EQ(odd.disabled_builtin_rule_keys, (std::set<std::string>{"node_modules"}));
    EXPECT_NO_THROW(save_user_settings(odd));
}

#ifndef _WIN32
TEST_F(SettingsTest, FailedSaveLeavesThePreviousSettingsFile) {
    UserSettings first;
    first.scan_root = "/first";
    save_user_settings(first);
    const std::string before = read_file_bytes(data_dir() / "settings.json");

    // The new document cannot be written whole (a full disk): the save fails.
    const int status = testing::run_with_file_size_limit(before.size() / 2, [] {
        UserSettings second;
        second.scan_root = "/second";
        try {
            save_user_settings(second);
        } catch (const std::exception&) {
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    // The old bytes must be whole after the failure, which rules out a save that truncates
    // settings.json and writes into it directly.
    EXPECT_EQ(read_file_bytes(data_dir() / "settings.json"), before);
    EXPECT_EQ(load_user_settings().scan_root, "/first");
}
#endif

TEST(SavedWorkspaces, NormalisedDeduplicatedAndCapped) {
    testing::TempTree tree;
    const fs::path home = tree.dir("home");
    // The home entries below expand "~" from the environment. Both variables point at the
    // temporary folder so that the result does not depend on the machine or the platform.
    testing::ScopedEnv env_home("HOME", home.string());
    testing::ScopedEnv env_profile("USERPROFILE", home.string());

    // Braces around a value build a JSON array, while a bare string stays text, and the two are
    // treated differently. Text is cut at semicolons, commas and line breaks and loses its quotes,
    // but "/p/a,b; c" inside an array remains one path. A ".." part is kept as written, whereas
    // "." and doubled separators are removed.
    const struct {
        const char* name;
        ordered_json value;
        std::vector<std::string> expected;
    } cases[] = {
#ifdef _WIN32
        {"drive letters", {"C:/Work/", "c:\\work", "D:\\x"}, {"C:\\Work", "D:\\x"}},
#else
        {"trailing separators and case", {"/Work/", "/work", "/work//", "/D/x"}, {"/Work", "/D/x"}},
        {"dots and doubled separators", {"/a//b/./c/", "/a/b/../c"}, {"/a/b/c", "/a/b/../c"}},
        {"home", {"~/proj", "~"}, {(home / "proj").string(), home.string()}},
#endif
        {"one text cut at separators", "\"/p1\"; '/p2',\n/p3", {"/p1", "/p2", "/p3"}},
        {"blank entries dropped", {"", "  ", "\t"}, {}},
        {"a list element is one path", {"/p/a,b; c"}, {"/p/a,b; c"}},
        {"not a list or text", ordered_json::object({{"a", "/x"}}), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = c.expected;
#ifdef _WIN32
        // The shared cases are written with forward slashes, so the expected paths are converted
        // to the separator that normalised paths use on Windows.
        for (auto& e : expected) {
            for (auto& ch : e) {
                if (ch == '/') ch = '\\';
            }
        }
#endif
        EXPECT_EQ(normalize_saved_workspaces(c.value), expected) << c.name;
    }

    ordered_json thirteen = ordered_json::array();
    // One more than the cap. The first twelve are kept in order, ws1 to ws12, and ws13 is dropped.
    for (int i = 1; i <= 13; ++i) thirteen.push_back("/ws" + std::to_string(i));
    const auto kept = normalize_saved_workspaces(thirteen);
    // Has to be an ASSERT, because front and back below are undefined on an empty vector.
    ASSERT_EQ(kept.size(), MAX_SAVED_WORKSPACES);
    // Comparing only the last path component keeps the check independent of the platform's
    // separators.
    EXPECT_EQ(fs::path(kept.front()).filename(), "ws1");
    EXPECT_EQ(fs::path(kept.back()).filename(), "ws12");
}

}  // namespace
}  // namespace clearvane
