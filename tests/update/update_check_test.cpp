/*
 * Checks the part of the update check that works without a network. A body is parsed into a
 * manifest, the manifest and the running version become an UpdateStatus, and that status is turned
 * into JSON or into the texts shown to the user. The tests share no state. Where the running
 * version is left out, APP_VERSION is used, so those tests hold only while it is at least 1.0.1
 * and below 1.2.0.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace clearvane {
namespace {

using nlohmann::ordered_json;

// Text between digit runs merely separates them, so a leading v, spaces and words are skipped.
// Missing parts are filled with zeros up to three, and longer versions keep all their parts.
TEST(UpdateVersions, ParseTakesEveryDigitRunAndPadsToThree) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> expected;
    };
    // In 1.0.1-rc2 the digit after rc becomes a fourth part. Leading zeros drop out, so 007 is 7,
    // and a run too long for 64 bits stops at UINT64_MAX instead of wrapping to a small number.
    const Case cases[] = {
        {"1.0", {1, 0, 0}},
        {"v1.2", {1, 2, 0}},
        {"7", {7, 0, 0}},
        {"0.9.10", {0, 9, 10}},
        {"1.0.1-rc2", {1, 0, 1, 2}},
        {"  2.0.0.4 build 17 ", {2, 0, 0, 4, 17}},
        {"1.007", {1, 7, 0}},
        {"1.99999999999999999999999", {1, UINT64_MAX, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_version_tuple(c.text), c.expected) << c.text;
}

// The last text uses Arabic-Indic digits: digits outside ASCII do not count, so it fails like a
// text with none. The message quotes the text unchanged, even when it is empty.
TEST(UpdateVersions, TextWithoutDigitsFailsWithItsMessage) {
    for (const std::string text : {"beta", "", "v.", "\u0663.\u0664"}) {
        try {
            parse_version_tuple(text);
            ADD_FAILURE() << "no failure for " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid version: '" + text + "'");
        }
        // The left side is valid here, so the failure has to come from parsing the right one.
        EXPECT_THROW(compare_versions("1.0", text), std::invalid_argument) << text;
    }
}

// The result is the sign seen from the left: -1 when left is older, 0 when equal, 1 when newer.
TEST(UpdateVersions, CompareIsNumericAndPadsTheShorter) {
    struct Case {
        const char* left;
        const char* right;
        int expected;
    };
    // Parts compare as numbers, so 0.9.10 is above 0.9.2. The shorter side is filled with zeros,
    // which makes 1.0 equal to 1.0.0 but puts 1.0.1-rc2 above 1.0.1, as its fourth part 2 meets a
    // 0. The two longest values differ although parse_version_tuple would cap both at UINT64_MAX,
    // so comparing the parsed tuples would not be enough.
    const Case cases[] = {
        {"1.0", "1.0.0", 0},
        {"1.0.0.0", "1", 0},
        {"1.0.01", "1.0.1", 0},
        {"0.9.10", "0.9.2", 1},
        {"1.0.9", "1.0.10", -1},
        {"1.0.1-rc2", "1.0.1", 1},
        {"1.0.1", "1.0.1-rc2", -1},
        {"2.0", "1.99.99", 1},
        {"v1.0.1", "1.0.1", 0},
        // Beyond 64 bits the comparison still sees the difference.
        {"1.18446744073709551616", "1.18446744073709551617", -1},
        {"1.000018446744073709551617", "1.18446744073709551617", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(c.left, c.right), c.expected) << c.left << " vs " << c.right;
    }
}

// A manifest read by the running version: the latest version and the comparison, or the
// failure's message.
TEST(UpdateManifest, LatestVersionRules) {
    // The comparison is seen from the running version, so -1 means that the manifest offers
    // something newer.
    struct Case {
        const char* name;
        ordered_json manifest;
        std::string current;
        std::string latest;  // empty: the check fails with `error`
        int comparison = 0;
        std::string error;
    };
    const std::string missing = "Update manifest is missing latest_version.";
    // Null, an empty string and false in latest_version hand over to version. A string of blanks
    // does not: it is taken, trimmed to nothing and reported as missing, even with a usable
    // version beside it. The number 2 is read as the text 2, while a list is refused.
    const Case cases[] = {
        {"equal", {{"latest_version", "1.0.1"}}, "1.0.1", "1.0.1", 0, ""},
        {"numeric not text", {{"latest_version", "1.0.10"}}, "1.0.9", "1.0.10", -1, ""},
        {"running is newer", {{"latest_version", "1.0"}}, "1.0.1", "1.0", 1, ""},
        {"trimmed", {{"latest_version", "  1.2.0\n"}}, "1.0.1", "1.2.0", -1, ""},
        {"only version", {{"version", "2.0"}}, "1.0.1", "2.0", -1, ""},
        {"null falls back",
         {{"latest_version", nullptr}, {"version", "2.0"}},
         "1.0.1",
         "2.0",
         -1,
         ""},
        {"empty falls back", {{"latest_version", ""}, {"version", "2.0"}}, "1.0.1", "2.0", -1, ""},
        {"false falls back",
         {{"latest_version", false}, {"version", "2.0"}},
         "1.0.1",
         "2.0",
         -1,
         ""},
        {"number as text", {{"latest_version", 2}}, "1.0.1", "2", -1, ""},
        {"blank is missing, not replaced",
         {{"latest_version", "   "}, {"version", "9.0"}},
         "1.0.1",
         "",
         0,
         missing},
        {"both absent", ordered_json::object(), "1.0.1", "", 0, missing},
        {"blank version", {{"version", " \t"}}, "1.0.1", "", 0, missing},
        {"list is not text", {{"latest_version", {"2.0"}}}, "1.0.1", "", 0, missing},
        {"no digits", {{"latest_version", "beta"}}, "1.0.1", "", 0, "Invalid version: 'beta'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.latest.empty()) {
            // Both kinds of failure, a missing field and a text without digits, are told apart by
            // message, so the catch is wide and the text is compared.
            try {
                update_status_from_manifest(c.manifest, c.current);
                ADD_FAILURE() << "no failure";
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
            continue;
        }
        const UpdateStatus status = update_status_from_manifest(c.manifest, c.current);
        EXPECT_EQ(status.latest_version, c.latest);
        EXPECT_EQ(status.current_version, c.current);
        EXPECT_EQ(status.comparison, c.comparison);
        // The two flags are opposites derived from the comparison; a running version newer than
        // the manifest counts as up to date.
        EXPECT_EQ(status.update_available, c.comparison < 0);
        EXPECT_EQ(status.up_to_date, c.comparison >= 0);
    }
    // The running version is parsed by the same rules, so a build named without digits fails even
    // with a good manifest.
    EXPECT_THROW(update_status_from_manifest({{"latest_version", "1.0"}}, "dev"),
                 std::invalid_argument);
}

// Release notes may come in several JSON shapes, and none of them may fail the check; a shape that
// cannot be used gives an empty list.
TEST(UpdateManifest, ReleaseNotesShapes) {
    struct Case {
        const char* name;
        ordered_json notes;
        std::vector<std::string> expected;
    };
    // A single string becomes a list of one. In a list, blank entries, nulls and objects are
    // dropped, numbers and booleans become text, and kept strings retain their padding.
    const Case cases[] = {
        {"string", "Faster scans", {"Faster scans"}},
        {"blank string", "  \n", {}},
        {"list keeps entries unchanged",
         {"  Padded note ", "", "   ", "Second"},
         {"  Padded note ", "Second"}},
        {"list entries of other types", {3, nullptr, true, {{"a", 1}}}, {"3", "true"}},
        {"object", {{"note", "hidden"}}, {}},
        {"number", 5, {}},
    };
    for (const Case& c : cases) {
        const UpdateStatus status =
            update_status_from_manifest({{"latest_version", "1.0.1"}, {"release_notes", c.notes}});
        EXPECT_EQ(status.release_notes, c.expected) << c.name;
    }
}

// Follows one full manifest through the status into its JSON record and back, then looks at the
// values used when fields are absent.
TEST(UpdateManifest, RecordCarriesEveryFieldInOrder) {
    // Both addresses carry padding that must be trimmed, and the unknown key must not reach the
    // record.
    const ordered_json manifest = {
        {"latest_version", "1.2.0"},
        {"product", "Clearvane Pro"},
        {"channel", "windows-beta"},
        {"minimum_supported_version", "0.9"},
        {"release_date", "2026-12-01"},
        {"download_url", "  https://example.test/dl  "},
        {"installer_url", " https://example.test/setup.exe"},
        {"sha256", "ab12"},
        {"release_notes", {"One"}},
        {"unknown", "ignored"},
    };
    const ordered_json record = update_status_to_json(update_status_from_manifest(manifest));
    const ordered_json expected = {
        {"product", "Clearvane Pro"},
        {"channel", "windows-beta"},
        {"current_version", APP_VERSION},
        {"latest_version", "1.2.0"},
        {"minimum_supported_version", "0.9"},
        {"release_date", "2026-12-01"},
        {"download_url", "https://example.test/dl"},
        {"installer_url", "https://example.test/setup.exe"},
        {"sha256", "ab12"},
        {"release_notes", {"One"}},
        {"update_available", true},
        {"up_to_date", false},
        {"comparison", -1},
    };
    // Comparing the dumps covers the order of the keys as well as their values.
    EXPECT_EQ(record.dump(), expected.dump());
    // Reading a record and writing it again must lose nothing.
    EXPECT_EQ(update_status_to_json(update_status_from_json(record)).dump(), record.dump());
    // A stored record is held to its full set of fields, unlike a manifest, where the optional
    // ones have defaults.
    EXPECT_THROW(update_status_from_json({{"product", "Clearvane"}}), nlohmann::json::exception);

    // Just a version is enough for a manifest. Product, channel and download address get built-in
    // values, while the installer address and checksum stay empty.
    const UpdateStatus defaults = update_status_from_manifest({{"version", "1.0.1"}});
    EXPECT_EQ(defaults.product, "Clearvane");
    EXPECT_EQ(defaults.channel, "windows-stable");
    EXPECT_EQ(defaults.download_url, std::string(APP_DOWNLOAD_URL));
    EXPECT_EQ(defaults.installer_url, "");
    EXPECT_EQ(defaults.sha256, "");
    EXPECT_TRUE(defaults.up_to_date);
}

// The first eight characters are exactly the length of the https prefix; the endings pin the paths
// under which the manifest and the download page are expected.
TEST(UpdateManifest, BuildSettingsPointAtHttpsAddresses) {
    for (std::string_view address : {UPDATE_MANIFEST_URL, APP_DOWNLOAD_URL}) {
        EXPECT_EQ(address.substr(0, 8), "https://") << address;
    }
    EXPECT_TRUE(UPDATE_MANIFEST_URL.ends_with("/updates/windows-stable.json"));
    EXPECT_TRUE(APP_DOWNLOAD_URL.ends_with("/download.html"));
}

// Text that is not JSON gives an error with an excerpt of the body, while valid JSON that is not
// an object gives a fixed message without one.
TEST(UpdateManifestBody, ParsesObjectsAndRefusesEverythingElse) {
    const std::string html =
        "<!DOCTYPE html>\n<html><head><title>Maintenance</title></head><body>" +
        std::string(300, 'x') + "</body></html>";
    // 200 two-byte letters, 400 bytes. The excerpt's 160 characters are therefore 320 bytes; a cut
    // at 160 bytes would keep just 80 letters.
    std::string e_acute;
    for (int i = 0; i < 200; ++i) e_acute += "\xC3\xA9";
    struct Case {
        const char* name;
        std::string body;
        std::string error;  // empty: parses
    };
    const std::string invalid = "Update server returned invalid JSON: ";
    // A byte-order mark is not skipped, so the object behind it is refused. An empty body leaves
    // nothing after the colon, and stray bytes in the excerpt become U+FFFD, one for each.
    const Case cases[] = {
        {"object", R"({"latest_version": "1.0.1"})", ""},
        {"html page", html, invalid + html.substr(0, 160)},
        {"first 160 characters, not bytes", e_acute, invalid + e_acute.substr(0, 320)},
        {"byte-order mark", "\xEF\xBB\xBF{\"latest_version\": \"1.0.1\"}",
         invalid + "\xEF\xBB\xBF{\"latest_version\": \"1.0.1\"}"},
        {"empty", "", invalid},
        {"bad bytes replaced in the excerpt", "\xFF\xFEnot json",
         invalid + "\xEF\xBF\xBD\xEF\xBF\xBDnot json"},
        {"top-level array", R"([{"latest_version": "1.0.1"}])",
         "Update server returned an unexpected manifest format."},
        {"top-level string", R"("1.0.1")", "Update server returned an unexpected manifest format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error.empty()) {
            EXPECT_TRUE(parse_update_manifest(c.body).is_object());
            continue;
        }
        // Only UpdateCheckError is caught, so a parser exception that escapes the function fails
        // the test.
        try {
            parse_update_manifest(c.body);
            ADD_FAILURE() << "no failure";
        } catch (const UpdateCheckError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    // Bad bytes inside a string decode with replacement instead of failing the check.
    const ordered_json manifest =
        parse_update_manifest("{\"latest_version\": \"1.2\", \"release_notes\": \"caf\xE9\"}");
    EXPECT_EQ(manifest["release_notes"], "caf\xEF\xBF\xBD");
}

// The texts depend on the status alone, so the test changes its fields directly and formats it
// again.
TEST(UpdateTexts, StatusAndNotes) {
    UpdateStatus status = update_status_from_manifest({{"latest_version", "1.2.0"}});
    EXPECT_EQ(update_status_text(status), "Clearvane 1.2.0 is available.");
    EXPECT_EQ(update_notes_text(status), "No release notes were provided in the update manifest.");

    status.release_notes = {"Faster scans", "Fixes"};
    status.sha256 = "abc";
    // A blank line parts the notes from the details. Details without a value leave no line, and
    // those present keep a fixed order: date, minimum version, checksum.
    EXPECT_EQ(update_notes_text(status),
              "\u2022 Faster scans\n\u2022 Fixes\n\nInstaller SHA-256: abc");
    status.release_date = "2026-12-01";
    status.minimum_supported_version = "0.9.0";
    EXPECT_EQ(update_notes_text(status),
              "\u2022 Faster scans\n\u2022 Fixes\n\nRelease date: 2026-12-01\n"
              "Minimum supported version: 0.9.0\nInstaller SHA-256: abc");

    const UpdateStatus current = update_status_from_manifest({{"latest_version", "1.0.1"}});
    EXPECT_EQ(update_status_text(current), "Clearvane is up to date.");
}

}  // namespace
}  // namespace clearvane
