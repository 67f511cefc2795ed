#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <ctime>

#include "scan_helpers.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::item_at;
using testing::scan_all;
using testing::TempTree;
namespace fs = std::filesystem;

const double NOW = static_cast<double>(std::time(nullptr));
double days_ago(double days) {
    return std::floor(NOW - days * 86400.0);
}

void set_time(const fs::path& path, double when) {
    struct timeval times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

// Every folder and file below `root` (and root itself) gets the time, folders last.
void age_everything(const fs::path& root, double when) {
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
    for (auto it = all.rbegin(); it != all.rend(); ++it) set_time(*it, when);
    set_time(root, when);
}

TEST(ProjectActivity, NewestOfTheProjectsOwnFoldersAndMarkersOutsideArtifacts) {
    TempTree t;
    // web: artifacts and version-control data changed today, the project a year ago
    // except one source folder 12 days ago.
    t.file_with("web/package.json", "{}");
    t.file("web/src/app.js", 10);
    t.file("web/node_modules/x/index.js", 10);
    t.file("web/.git/objects/ab", 10);
    t.file("web/logs/today.txt", 10);
    t.file("web/src/deep/__pycache__/m.pyc", 10);
    // api: only its lock file changed, 2 days ago.
    t.file_with("api/pyproject.toml", "");
    t.file_with("api/poetry.lock", "");
    t.file("api/.venv/pyvenv.cfg", 1);
    // sandbox: no marker anywhere; its own folder is the project.
    t.file("sandbox/notes/__pycache__/n.pyc", 1);
    // live: a source folder changed today.
    t.file_with("live/Cargo.toml", "");
    t.file("live/src/main.rs", 1);
    t.file("live/target/debug/app", 1);
    age_everything(t.root(), days_ago(365));
    set_time(t.path("web/src"), days_ago(12));
    for (const char* fresh :
         {"web/node_modules/x", "web/node_modules", "web/.git/objects", "web/.git", "web/logs"}) {
        set_time(t.path(fresh), days_ago(0.1));
    }
    set_time(t.path("api/poetry.lock"), days_ago(2));
    set_time(t.path("sandbox/notes"), days_ago(30));
    set_time(t.path("live/src"), days_ago(0.1));

    const auto items = scan_all(t.root());
    struct Case {
        const char* candidate;
        const char* project;
        double last_change;
        std::int64_t idle;
    };
    const Case cases[] = {
        {"web/node_modules", "web", days_ago(12), 12},
        // A candidate deep in the sources belongs to the project above them.
        {"web/src/deep/__pycache__", "web", days_ago(12), 12},
        {"api/.venv", "api", days_ago(2), 2},
        {"sandbox/notes/__pycache__", "sandbox/notes", days_ago(30), 30},
        {"live/target", "live", days_ago(0.1), 0},
    };
    for (const Case& c : cases) {
        const CleanupItem& item = item_at(items, t.path(c.candidate));
        EXPECT_EQ(item.project_path, t.path(c.project).string()) << c.candidate;
        EXPECT_DOUBLE_EQ(item.project_last_change, c.last_change) << c.candidate;
        EXPECT_EQ(item.project_idle_days, c.idle) << c.candidate;
    }
}

TEST(ProjectActivity, FoldersNamedLikeArtifactsStayOutWhenTheirRuleIsOff) {
    TempTree t;
    t.file_with("app/package.json", "{}");
    t.file("app/node_modules/dep/index.js", 1);
    t.file("app/build/out.js", 1);
    t.file("app/.DS_Store", 1);
    age_everything(t.root(), days_ago(100));
    set_time(t.path("app/node_modules/dep"), days_ago(0.1));
    set_time(t.path("app/build"), days_ago(0.1));
    // Only the OS metadata rule: node_modules and build are walked like any folder.
    std::atomic<bool> cancel{false};
    const auto items = scan_for_cleanup_items(t.root(), {"os_junk"}, cancel);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].project_idle_days, 100);
    EXPECT_EQ(items[0].project_path, t.path("app").string());
}

}  // namespace
}  // namespace clearvane
