// End to end with the real desktop Trash: scan in the window, mark the low-risk rows, approve
// the preview, and check the result with trash-cli, the manifests and the activity log.
#include <gtest/gtest.h>

#include <map>

#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "platform/path_text.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// Every regular file under the root with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keys are full paths, so comparing two snapshots with == shows a missing, added or altered
    // file; folders that hold no files leave no trace here.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[entry.path().string()] = read_file_bytes(entry.path());
    }
    return files;
}

// Ten files are laid out, four of them inside or equal to the approved items. The test records the
// other six, scans, cleans, and compares. It then reads the Trash through trash-cli, a separate
// program, so the result doesn't rest on Clearvane's own account alone.
TEST(CleanupTrashEndToEnd, ApprovedItemsGoToTheTrashRestorablyAndNothingElseChanges) {
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()) {
        GTEST_SKIP() << "trash-cli is not installed (scripts/install_deps.sh test installs it)";
    }
    WindowFixture f;
    // The freedesktop home Trash lives under XDG_DATA_HOME, so this points it into the fixture's
    // temporary home before anything is moved.
    ScopedEnv data_home("XDG_DATA_HOME", f.home.path("data").string());
    DesktopTrashInstalled trash;
    f.work.file_with("tool/pyproject.toml", "[project]\nname = \"tool\"\n");
    f.work.file_with("tool/main.py", "print('hi')\n");
    f.work.file("tool/__pycache__/main.cpython-311.pyc", 700);
    f.work.file("tool/.pytest_cache/v/cache/nodeids", 40);
    f.work.file_with("web/package.json", "{\"name\": \"web\"}");
    f.work.file_with("web/src/index.js", "export {};\n");
    f.work.file("web/.jest-cache/haste-map", 300);
    f.work.file_with("web/.eslintcache", "[]");
    f.work.file("web/node_modules/left-pad/index.js", 4000);
    f.work.file("web/dist/main.js", 900);
    const std::vector<std::string> approved = {
        f.work.path("tool/__pycache__").string(), f.work.path("tool/.pytest_cache").string(),
        f.work.path("web/.jest-cache").string(), f.work.path("web/.eslintcache").string()};
    // Taken before the scan and cleanup, then cut down to the files that must survive them.
    std::map<std::string, std::string> kept = snapshot(f.work.root());
    for (auto it = kept.begin(); it != kept.end();) {
        bool inside = false;
        // rfind with position 0 matches only at the start: tool/__pycache__/main.cpython-311.pyc
        // begins with its approved folder, while web/.eslintcache is itself the approved path.
        for (const auto& path : approved) inside = inside || it->first.rfind(path, 0) == 0;
        // Erasing invalidates the iterator, so the loop header has no increment and the step is
        // taken here, from erase or from std::next.
        it = inside ? kept.erase(it) : std::next(it);
    }

    ui::ClearvaneApp& w = f.open_window();
    ASSERT_NO_FATAL_FAILURE(f.scan_work_recommended());
    ASSERT_EQ(w.all_items().size(), 6u);
    ASSERT_NO_FATAL_FAILURE(f.clean_low_risk_rows());
    // The streamed message is evaluated only when the check fails, so warnings[0] is never read
    // from an empty list.
    EXPECT_TRUE(f.dialogs->warnings.empty()) << f.dialogs->warnings[0].toStdString();
    EXPECT_TRUE(w.last_cleanup_complete_dialog()->summary_text().startsWith(
        QStringLiteral("Moved 4 item(s) to the Recycle Bin/Trash.")));

    // Gone from the workspace, in the Trash, and everything else byte for byte as it was.
    for (const auto& path : approved) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_EQ(snapshot(f.work.root()), kept);
    // Six rows found less four moved leaves two.
    EXPECT_EQ(w.all_items().size(), 2u);
    const ToolRun listing = run_tool(QStringLiteral("trash-list"), {}, {});
    EXPECT_EQ(listing.exit_code, 0) << listing.output;
    for (const auto& path : approved) {
        // The space before and the newline after pin the whole path at the end of a listing line,
        // so a longer path that merely contains it doesn't count.
        EXPECT_NE(listing.output.find(" " + path + "\n"), std::string::npos) << path << " not in:\n"
                                                                             << listing.output;
    }

    // The JSON and CSV manifests name every item; the log has the run's events.
    const fs::path manifests = f.data_dir() / "manifests";
    // Without a JSON manifest this stays empty and the parse below throws, which fails the test.
    std::string json_text;
    std::string csv_text;
    for (const auto& entry : fs::directory_iterator(manifests)) {
        if (entry.path().extension() == ".json") json_text = read_file_bytes(entry.path());
        if (entry.path().extension() == ".csv") csv_text = read_file_bytes(entry.path());
    }
    const auto manifest = nlohmann::json::parse(json_text);
    EXPECT_EQ(manifest["moved_count"], 4);
    for (const auto& path : approved) {
        // dump() adds the quotes and escapes the path has inside JSON; the CSV is searched for the
        // plain path.
        EXPECT_NE(json_text.find(nlohmann::json(path).dump()), std::string::npos) << path;
        EXPECT_NE(csv_text.find(path), std::string::npos) << path;
    }
    std::map<std::string, int> events;
    for (const auto& line : split_lines(f.read_data_file("logs/clearvane_events.jsonl"))) {
        // Each line is a JSON document of its own; one without a string event_type throws. Other
        // event types are counted but not checked.
        ++events[nlohmann::json::parse(line)["event_type"].get<std::string>()];
    }
    EXPECT_EQ(events["cleanup_preview"], 1);
    EXPECT_EQ(events["cleanup_item"], 4);
    EXPECT_EQ(events["cleanup"], 1);

    // The desktop's own tools put an item back where it was.
    const ToolRun restore =
        run_tool(QStringLiteral("trash-restore"), {QString::fromStdString(approved[2])}, "0\n");
    // trash-restore lists what was trashed from the given path and asks for an index; the "0"
    // picks the first entry, here the web/.jest-cache folder.
    EXPECT_EQ(restore.exit_code, 0) << restore.output;
    EXPECT_TRUE(fs::exists(f.work.path("web/.jest-cache/haste-map"))) << restore.output;
}

}  // namespace
}  // namespace clearvane::testing
