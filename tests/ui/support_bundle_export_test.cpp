/*
 * Exports a support bundle through the window's menu action and checks the outcome from several
 * sides: the file on disk, the message boxes, the status line and the activity log. Scripted
 * dialogs supply the save path and record what the user would have been told. The success test
 * also opens the archive and compares its snapshot with items put into the window beforehand, so
 * it is built only where the zip library is present. The test for cancelling and failing is built
 * everywhere and has a branch for builds that cannot write bundles.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include "storage/support_bundle.hpp"
#include "ui/support_bundle_export.hpp"
#include "ui_test_support.hpp"

#ifdef CLEARVANE_HAVE_ZIP
#include <zip.h>
#endif

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The reason for the failure follows this text, so the test compares the start and then requires
// the message to be longer.
const QString BUNDLE_FAILURE_PREFIX = QStringLiteral("Could not create the support bundle:\n\n");

// Returns the paths from the export events in the order they were logged. A log file that does not
// exist reads as an empty string and gives an empty list.
std::vector<std::string> exported_events(const WindowFixture& f) {
    std::vector<std::string> paths;
    std::istringstream log(f.read_data_file("logs/clearvane_events.jsonl"));
    for (std::string line; std::getline(log, line);) {
        // With exceptions switched off, a line that is not valid JSON gives a discarded value,
        // which the is_object test below skips. That test has to come first, because value()
        // throws on anything but an object.
        const ordered_json record = ordered_json::parse(line, nullptr, false);
        if (record.is_object() && record.value("event_type", "") == "support_bundle_exported") {
            paths.push_back(record["payload"]["path"].get<std::string>());
        }
    }
    return paths;
}

#ifdef CLEARVANE_HAVE_ZIP

// Entry names in archive order, and the text of the one named `wanted`.
std::vector<std::string> read_zip(const fs::path& path, const std::string& wanted,
                                  std::string& wanted_text) {
    int error = 0;
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive with contradictory headers
    // fails to open here and the test reports it.
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " error " << error;
        return {};
    }
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The name is copied because libzip owns the string and releases it when the archive is
        // closed.
        names.emplace_back(stat.name);
        if (names.back() != wanted) continue;
        // The size is that of the uncompressed entry, so the string is given its full length
        // before zip_fread writes into it. If no entry has the wanted name, wanted_text stays as
        // the caller passed it.
        wanted_text.assign(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr) {
            zip_fread(file, wanted_text.data(), stat.size);
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return names;
}

TEST(SupportBundleExport, WritesTheBundleWithTheWindowStateAndLogsIt) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    f.find<QLineEdit>("scan_root_entry")->setText(QStringLiteral("/w"));
    // The results are handed to the window directly, with no scan of a real folder, so the sizes
    // and risks in the snapshot are known exactly.
    w.finish_scan({make_item("/w/a", LOW_RISK, 30), make_item("/w/b", REVIEW_RISK, 20),
                   make_item("/w/c", HIGH_RISK, 5)});
    w.all_items()[1].selected = true;

    // A .txt name becomes .zip, and the written path is the one reported everywhere.
    const fs::path chosen = f.work.root() / "out" / "bundle.txt";
    const fs::path written = f.work.root() / "out" / "bundle.zip";
    f.dialogs->save_choice = QString::fromStdString(chosen.string());
    w.action("support_bundle_action")->trigger();

    // The message after << is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(f.dialogs->errors.empty()) << f.dialogs->errors.front().toStdString();
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_FALSE(fs::exists(chosen));
    ASSERT_EQ(f.dialogs->infos.size(), 1u);
    EXPECT_TRUE(f.dialogs->infos[0].startsWith(QStringLiteral("Support bundle created.\n\n") +
                                               QString::fromStdString(written.string()) +
                                               QStringLiteral("\n\nIt includes")));
    EXPECT_EQ(status_text(w), QStringLiteral("Support bundle exported: ") +
                                  QString::fromStdString(written.string()));
    EXPECT_EQ(exported_events(f), std::vector<std::string>{written.string()});

    std::string info_text;
    const std::vector<std::string> names = read_zip(written, "support_info.json", info_text);
    // The order of the entries is checked too. This home has no crash log and no cleanup
    // manifests, so small placeholder texts stand in their places at the end.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "README_SUPPORT_BUNDLE.txt");
    EXPECT_EQ(names[1], "support_info.json");
    EXPECT_TRUE(names[2].rfind("settings/", 0) == 0) << names[2];
    EXPECT_TRUE(names[3].rfind("logs/", 0) == 0) << names[3];
    EXPECT_EQ(names[4], "logs/crash_log_missing.txt");
    EXPECT_EQ(names[5], "manifests/no_recent_manifests.txt");

    const ordered_json info = ordered_json::parse(info_text);
    const ordered_json& snap = info["app_snapshot"];
    EXPECT_EQ(snap["scan_root"], "/w");
    EXPECT_EQ(snap["scan_mode"], scan_mode_text(w.settings().scan_mode));
    EXPECT_EQ(snap["candidate_count"], 3);
    EXPECT_EQ(snap["selected_count"], 1);
    // Only /w/b is marked, which gives 20, while the total covers all three items: 30 + 20 + 5 =
    // 55.
    EXPECT_EQ(snap["selected_bytes"], 20);
    EXPECT_EQ(snap["total_reclaimable_bytes"], 55);
    EXPECT_EQ(snap["visible_count"], 3);
    // ordered_json keeps its keys in insertion order and compares them in that order, so the
    // sequence of the risk names matters as well as the counts.
    EXPECT_EQ(snap["risk_counts"],
              (ordered_json{{"Low Risk", 1}, {"Review Needed", 1}, {"Caution", 1}}));
    EXPECT_FALSE(snap["category_totals"].empty());
}

#endif

TEST(SupportBundleExport, CancelAndFailureWriteNothingAndLogNothing) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    // A build without bundle support tells the user so and stops there; the rest of the test would
    // have nothing to export.
    if (!support_bundles_available()) {
        w.action("support_bundle_action")->trigger();
        EXPECT_EQ(f.dialogs->infos, std::vector<QString>{ui::SUPPORT_BUNDLE_UNAVAILABLE_TEXT});
        return;
    }

    f.dialogs->save_choice.clear();  // the user cancels
    w.action("support_bundle_action")->trigger();
    EXPECT_TRUE(f.dialogs->infos.empty());
    EXPECT_TRUE(f.dialogs->errors.empty());

    // A plain file where the folder should be: the folder cannot be created.
    const fs::path blocker = f.work.root() / "blocker";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the export tries to use its path as a folder.
    std::ofstream(blocker) << "x";
    f.dialogs->save_choice = QString::fromStdString((blocker / "bundle.zip").string());
    w.action("support_bundle_action")->trigger();
    // Exactly one error also shows that the cancelled attempt above added none.
    ASSERT_EQ(f.dialogs->errors.size(), 1u);
    EXPECT_TRUE(f.dialogs->errors[0].startsWith(BUNDLE_FAILURE_PREFIX))
        << f.dialogs->errors[0].toStdString();
    EXPECT_GT(f.dialogs->errors[0].size(), BUNDLE_FAILURE_PREFIX.size());
    EXPECT_TRUE(f.dialogs->infos.empty());
    EXPECT_TRUE(exported_events(f).empty());
}

}  // namespace
}  // namespace clearvane::testing
