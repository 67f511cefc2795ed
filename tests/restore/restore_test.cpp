// The restore engine against Trash entries written by hand: the parts of the format
// and of the matching that a real Trash move does not reach.
#include "restore/restore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "cleanup/manifest.hpp"
#include "platform/path_text.hpp"
#include "storage/timestamps.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

TEST(TrashInfoFormat, PathsAndDatesReadTheWayTheTrashWritesThem) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    for (const Case& c : std::vector<Case>{{"a%20b", "a b"},
                                           {"new%0Aline", "new\nline"},
                                           {"caf%C3%A9", "caf\xC3\xA9"},
                                           {"100%", "100%"},
                                           {"%zz%4", "%zz%4"},
                                           {"50%25", "50%"}}) {
        EXPECT_EQ(percent_decode(c.encoded), c.decoded) << c.encoded;
    }

    EXPECT_EQ(parse_utc_timestamp("2026-03-01T09:15:02+00:00"), 1772356502);
    EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02Z"), 1772356502);
    EXPECT_EQ(parse_deletion_date("2026-03-01T10:15:02+01:00"), 1772356502);
    EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02.250Z"), 1772356502);
    for (const char* bad :
         {"", "yesterday", "2026-13-01T09:15:02", "2026-03-01 09:15:02", "2026-03-01T09:15:02+0"}) {
        EXPECT_FALSE(parse_deletion_date(bad).has_value()) << bad;
    }
    {
        ScopedEnv tz("TZ", "UTC0");
        tzset();
        EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02"), 1772356502);  // local time
    }
    tzset();

    // A volume Trash may store the path relative to the volume's top folder.
    const auto relative = parse_trashinfo(
        "[Trash Info]\nPath=ws/a%20b\nDeletionDate=2026-03-01T09:15:02Z\n", "/mnt/usb");
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->original, fs::path("/mnt/usb/ws/a b"));
    EXPECT_EQ(relative->deleted_at, 1772356502);
    EXPECT_FALSE(parse_trashinfo("[Trash Info]\nPath=ws/x\n", "").has_value());
    EXPECT_FALSE(parse_trashinfo("[Other]\nPath=/ws/x\n", "").has_value());
    const auto crlf =
        parse_trashinfo("[Trash Info]\r\nPath=/ws/x\r\nDeletionDate=nonsense\r\n", "");
    ASSERT_TRUE(crlf.has_value());
    EXPECT_EQ(crlf->original, fs::path("/ws/x"));
    EXPECT_FALSE(crlf->deleted_at.has_value());
}

// A home Trash in a temporary data folder, filled by hand, and manifests written at
// chosen times.
class HandTrash : public ::testing::Test {
  protected:
    HandTrash()
        : home_("HOME", path_to_text(tree_.dir("home"))),
          data_("XDG_DATA_HOME", path_to_text(tree_.dir("data"))) {
        tree_.dir("data/Trash/files");
        tree_.dir("data/Trash/info");
    }
    ~HandTrash() override { set_wall_clock({}); }

    // An entry "name" in the Trash holding one file, deleted at `when`.
    void trash_entry(const std::string& name, const fs::path& original, Clock::time_point when,
                     const std::string& content) {
        tree_.file_with("data/Trash/files/" + name + "/main.js", content);
        const std::string date = local_iso_timestamp(when);
        tree_.file_with(
            "data/Trash/info/" + name + ".trashinfo",
            "[Trash Info]\nPath=" + path_to_text(original) + "\nDeletionDate=" + date + "\n");
    }

    fs::path manifest_at(Clock::time_point when, const fs::path& path,
                         const std::string& scan_root) {
        set_wall_clock([when] { return when; });
        CleanupResult moved;
        moved.item.path = path_to_text(path);
        moved.item.item_type = ItemKind::folder;
        moved.ok = true;
        moved.status = CleanupStatus::moved;
        moved.cleanup_mode = "detailed";
        const auto paths = write_cleanup_manifest_in(
            tree_.path("manifests"), {moved},
            scan_root.empty() ? std::nullopt : std::optional<fs::path>(scan_root));
        set_wall_clock({});
        return paths.json;
    }

    TempTree tree_;
    ScopedEnv home_;
    ScopedEnv data_;
};

TEST_F(HandTrash, WithoutNotesEachRunTakesTheNewestEntryOfItsOwnTime) {
    const fs::path dist = tree_.path("ws/web/dist");
    tree_.file_with("ws/web/package.json", "{}");
    const auto t1 = Clock::from_time_t(1772356502);
    const auto t2 = t1 + std::chrono::hours(2);
    trash_entry("dist", dist, t1 - std::chrono::hours(30), "deleted by hand long before");
    trash_entry("dist.2", dist, t1 - std::chrono::seconds(5), "first run");
    trash_entry("dist.3", dist, t2 - std::chrono::seconds(5), "second run");
    trash_entry("dist.4", dist, t2 + std::chrono::hours(1), "deleted by hand afterwards");
    trash_entry("other", tree_.path("ws/other/dist"), t1, "another path");
    const fs::path first = manifest_at(t1, dist, path_to_text(tree_.path("ws")));
    const fs::path second = manifest_at(t2, dist, path_to_text(tree_.path("ws")));

    FreedesktopTrash trash;
    const auto first_plan = plan_restore(load_cleanup_run(first), trash);
    ASSERT_EQ(first_plan.size(), 1u);
    ASSERT_TRUE(first_plan[0].entry.has_value());
    EXPECT_EQ(path_name_text(first_plan[0].entry->stored), "dist.2");
    const auto second_plan = plan_restore(load_cleanup_run(second), trash);
    ASSERT_TRUE(second_plan[0].entry.has_value());
    EXPECT_EQ(path_name_text(second_plan[0].entry->stored), "dist.3");

    // Restoring the first run brings back its own build and removes only its entry.
    const auto results = restore_items(load_cleanup_run(first), {path_to_text(dist)}, trash);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, "restored") << results[0].note;
    EXPECT_EQ(read_file_bytes(dist / "main.js"), "first run");
    EXPECT_FALSE(fs::exists(tree_.path("data/Trash/info/dist.2.trashinfo")));
    for (const char* kept : {"dist", "dist.3", "dist.4", "other"}) {
        EXPECT_TRUE(fs::exists(tree_.path(std::string("data/Trash/info/") + kept + ".trashinfo")))
            << kept;
    }
}

TEST_F(HandTrash, MissingParentsComeBackOnlyInsideTheScannedFolder) {
    const auto when = Clock::from_time_t(1772356502);
    const fs::path inside = tree_.path("ws/app/web/dist");
    const fs::path outside = tree_.path("gone/web/dist");
    trash_entry("dist", inside, when - std::chrono::seconds(1), "inside");
    trash_entry("dist.2", outside, when + std::chrono::minutes(59), "outside");
    tree_.dir("ws");
    const fs::path with_root = manifest_at(when, inside, path_to_text(tree_.path("ws")));
    const fs::path without_root = manifest_at(when + std::chrono::hours(1), outside, "");

    FreedesktopTrash trash;
    auto run = load_cleanup_run(without_root);
    const auto plan = plan_restore(run, trash);
    EXPECT_EQ(plan[0].state, RestoreState::blocked);
    EXPECT_NE(plan[0].state_note.find("no longer exists"), std::string::npos) << plan[0].state_note;
    EXPECT_EQ(restore_items(run, {path_to_text(outside)}, trash)[0].status, "skipped");
    EXPECT_FALSE(fs::exists(tree_.path("gone")));

    run = load_cleanup_run(with_root);
    const auto results = restore_items(run, {path_to_text(inside)}, trash);
    EXPECT_EQ(results[0].status, "restored") << results[0].note;
    EXPECT_EQ(read_file_bytes(inside / "main.js"), "inside");
}

TEST_F(HandTrash, RunListNewestFirstAndDamagedManifestsLeftOut) {
    const auto when = Clock::from_time_t(1772356502);
    manifest_at(when, tree_.path("ws/a"), "");
    const fs::path newer = manifest_at(when + std::chrono::minutes(1), tree_.path("ws/b"), "");
    tree_.file_with("manifests/cleanup_broken.json", "{not json");
    tree_.file_with("manifests/cleanup_other.json", "{\"run_id\": \"x\"}");
    const auto runs = list_cleanup_runs(tree_.path("manifests"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].manifest_json, newer);
    EXPECT_EQ(runs[0].not_before, runs[1].finished_at);
    EXPECT_EQ(runs[0].moved_count, 1u);
    EXPECT_THROW(load_cleanup_run(tree_.path("manifests/cleanup_other.json")), std::runtime_error);
}

}  // namespace
}  // namespace clearvane::testing
