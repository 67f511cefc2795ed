// The restore engine against Trash entries written by hand: the parts of the format
// and of the matching that a real Trash move does not reach.
#include "restore/restore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cleanup/manifest.hpp"
#include "platform/path_text.hpp"
#include "storage/timestamps.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The words each outcome leaves in the restore manifest and the activity log.
TEST(RestoreRecord, EachStatusWritesItsWordsOkAndAction) {
    // Only a restored item counts as ok. Skipped and failed both record that nothing changed and
    // differ only in their words.
    const struct {
        RestoreStatus status;
        const char* word;
        bool ok;
        const char* action;
    } cases[] = {
        {RestoreStatus::restored, "restored", true, "restored_from_recycle_bin"},
        {RestoreStatus::skipped, "skipped", false, "skipped_no_change"},
        {RestoreStatus::failed, "failed", false, "failed_no_change"},
    };
    for (const auto& c : cases) {
        // Only the path and the status are filled in, so the expected words have to follow from
        // the status.
        RestoreResult result;
        result.candidate.path = "/ws/app/dist";
        result.status = c.status;
        const nlohmann::ordered_json record = restore_result_record(CleanupRunInfo{}, result);
        EXPECT_EQ(restore_status_text(c.status), c.word);
        EXPECT_EQ(record["status"], c.word);
        EXPECT_EQ(record["ok"], c.ok) << c.word;
        EXPECT_EQ(record["action"], c.action) << c.word;
    }
}

TEST(TrashInfoFormat, PathsAndDatesReadTheWayTheTrashWritesThem) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    // A percent sign is decoded only when two hex digits follow. In "%zz%4" the first has no hex
    // digits and the second has just one, so both stay as written, as does the lone sign in
    // "100%". "50%25" becomes "50%", and the decoded sign is not read again.
    for (const Case& c : std::vector<Case>{{"a%20b", "a b"},
                                           {"new%0Aline", "new\nline"},
                                           {"caf%C3%A9", "caf\xC3\xA9"},
                                           {"100%", "100%"},
                                           {"%zz%4", "%zz%4"},
                                           {"50%25", "50%"}}) {
        EXPECT_EQ(percent_decode(c.encoded), c.decoded) << c.encoded;
    }

    EXPECT_EQ(parse_utc_timestamp("2026-03-01T09:15:02+00:00"), 1772356502);
    // Three spellings of one instant: 10:15:02 at +01:00 is 09:15:02 UTC, and the fraction .250 is
    // dropped, not rounded into the seconds.
    EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02Z"), 1772356502);
    EXPECT_EQ(parse_deletion_date("2026-03-01T10:15:02+01:00"), 1772356502);
    EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02.250Z"), 1772356502);
    // In turn: empty, not a date, month 13, a space where the T belongs, and an offset cut off
    // after one digit.
    for (const char* bad :
         {"", "yesterday", "2026-13-01T09:15:02", "2026-03-01 09:15:02", "2026-03-01T09:15:02+0"}) {
        EXPECT_FALSE(parse_deletion_date(bad).has_value()) << bad;
    }
    {
        // A date without a zone depends on the machine's setting, so TZ is pinned to get a known
        // answer. tzset() makes the C library take up the change.
        ScopedEnv tz("TZ", "UTC0");
        tzset();
        EXPECT_EQ(parse_deletion_date("2026-03-01T09:15:02"), 1772356502);  // local time
    }
    // The old TZ is back once the block ends, but the C library may go on using UTC until it is
    // told to read the variable again.
    tzset();

    // A volume Trash may store the path relative to the volume's top folder.
    const auto relative = parse_trashinfo(
        "[Trash Info]\nPath=ws/a%20b\nDeletionDate=2026-03-01T09:15:02Z\n", "/mnt/usb");
    ASSERT_TRUE(relative.has_value());
    // Joined to the top folder and decoded: ws/a%20b under /mnt/usb is "/mnt/usb/ws/a b".
    EXPECT_EQ(relative->original, fs::path("/mnt/usb/ws/a b"));
    EXPECT_EQ(relative->deleted_at, 1772356502);
    // With no top folder a relative path cannot be placed, so the whole entry is refused, as is
    // text under another header.
    EXPECT_FALSE(parse_trashinfo("[Trash Info]\nPath=ws/x\n", "").has_value());
    EXPECT_FALSE(parse_trashinfo("[Other]\nPath=/ws/x\n", "").has_value());
    // Carriage returns are stripped from the values. An unreadable date costs only the date: the
    // path is still returned, with deleted_at empty.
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
    // Points HOME and XDG_DATA_HOME into the tree, so the Trash found by the tests is the one
    // built here and not the user's own. The contents go under files and the matching records
    // under info.
    HandTrash()
        : home_("HOME", path_to_text(tree_.dir("home"))),
          data_("XDG_DATA_HOME", path_to_text(tree_.dir("data"))) {
        tree_.dir("data/Trash/files");
        tree_.dir("data/Trash/info");
    }
    // Clears the fixed clock even if a test leaves manifest_of by an exception, so a frozen time
    // cannot reach the next test.
    ~HandTrash() override { set_wall_clock({}); }

    // An entry "name" in the Trash holding one file, deleted at `when`.
    void trash_entry(const std::string& name, const fs::path& original, Clock::time_point when,
                     const std::string& content) {
        // Writing main.js below the name makes the entry a folder. The same name has to be used
        // under files and info, since it is what ties the content to its record.
        tree_.file_with("data/Trash/files/" + name + "/main.js", content);
        const std::string date = local_iso_timestamp(when);
        // The path is written without percent encoding, so an original containing text such as %20
        // would read back as a different path.
        tree_.file_with(
            "data/Trash/info/" + name + ".trashinfo",
            "[Trash Info]\nPath=" + path_to_text(original) + "\nDeletionDate=" + date + "\n");
    }

    fs::path manifest_at(Clock::time_point when, const fs::path& path,
                         const std::string& scan_root) {
        return manifest_of(when, {path_to_text(path)}, scan_root);
    }

    // A run that moved these folders (the path texts exactly as given).
    fs::path manifest_of(Clock::time_point when, const std::vector<std::string>& moved_paths,
                         const std::string& scan_root) {
        // The results carry no time of their own, so the clock is held at `when` while the
        // manifest is written. Which Trash entries fit the run later depends on this time.
        set_wall_clock([when] { return when; });
        std::vector<CleanupResult> results;
        for (const auto& path : moved_paths) {
            CleanupResult moved;
            moved.item.path = path;
            // Each path is recorded as a folder that was moved. A link or a plain file found in
            // its place in the Trash then contradicts the record.
            moved.item.item_type = ItemKind::folder;
            moved.ok = true;
            moved.status = CleanupStatus::moved;
            moved.cleanup_mode = CleanupMode::detailed;
            results.push_back(moved);
        }
        // An empty scan_root becomes no value at all: a run that does not name its scanned folder,
        // rather than one that names an empty path.
        const auto paths = write_cleanup_manifest_in(
            tree_.path("manifests"), results,
            scan_root.empty() ? std::nullopt : std::optional<fs::path>(scan_root));
        set_wall_clock({});
        return paths.json;
    }

    // Plans a run and keys the candidates by path, spelled just as the manifest has it. Of two
    // candidates with the same path only the later one would be kept.
    std::map<std::string, RestoreCandidate> plan_by_path(const fs::path& manifest) {
        FreedesktopTrash trash;
        std::map<std::string, RestoreCandidate> out;
        for (auto& candidate : plan_restore(load_cleanup_run(manifest), trash)) {
            out[candidate.path] = candidate;
        }
        return out;
    }

    // Declared before the two variables that are built from it: members are constructed in this
    // order and destroyed in reverse, so the tree is still there while the environment is put
    // back.
    TempTree tree_;
    ScopedEnv home_;
    ScopedEnv data_;
};

TEST_F(HandTrash, WithoutNotesEachRunTakesTheNewestEntryOfItsOwnTime) {
    const fs::path dist = tree_.path("ws/web/dist");
    // Keeps ws/web on disk, so dist itself is all that is missing when the restore runs.
    tree_.file_with("ws/web/package.json", "{}");
    const auto t1 = Clock::from_time_t(1772356502);
    const auto t2 = t1 + std::chrono::hours(2);
    // The first run, at t1, should take dist.2, five seconds older than the run; dist is older
    // still and loses to it. The second run, two hours later, should take dist.3 in the same way.
    // dist.4 is newer than both runs, and "other" has a fitting time but the wrong path.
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
    EXPECT_EQ(results[0].status, RestoreStatus::restored) << results[0].note;
    // The dist entries share their path and file name, so the content is what tells which one came
    // back.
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
    // Deleted one minute before the second run, which is written at `when` plus one hour, so the
    // entry fits that run.
    trash_entry("dist.2", outside, when + std::chrono::minutes(59), "outside");
    // Only ws itself exists. app/web is missing inside it and gone/web outside it, so either
    // restore would have to create parent folders.
    tree_.dir("ws");
    const fs::path with_root = manifest_at(when, inside, path_to_text(tree_.path("ws")));
    const fs::path without_root = manifest_at(when + std::chrono::hours(1), outside, "");

    FreedesktopTrash trash;
    auto run = load_cleanup_run(without_root);
    const auto plan = plan_restore(run, trash);
    // Without a scanned folder there is no limit on where parents may be made, so the item is
    // blocked. Asking for it anyway gives skipped, and not even the folder "gone" appears.
    EXPECT_EQ(plan[0].state, RestoreState::blocked);
    EXPECT_NE(plan[0].state_note.find("does not name the folder it scanned"), std::string::npos)
        << plan[0].state_note;
    EXPECT_EQ(restore_items(run, {path_to_text(outside)}, trash)[0].status, RestoreStatus::skipped);
    EXPECT_FALSE(fs::exists(tree_.path("gone")));

    run = load_cleanup_run(with_root);
    const auto results = restore_items(run, {path_to_text(inside)}, trash);
    // ws contains the missing app/web, so those folders are created on the way to dist.
    EXPECT_EQ(results[0].status, RestoreStatus::restored) << results[0].note;
    EXPECT_EQ(read_file_bytes(inside / "main.js"), "inside");
}

// A manifest (and a Trash entry to match) can name any place; only the run's scanned folder
// takes anything back.
TEST_F(HandTrash, OnlyOriginalsInsideTheScannedFolderCanComeBack) {
    const auto when = Clock::from_time_t(1772356502);
    const std::string ws = path_to_text(tree_.dir("ws"));
    tree_.dir("ws/p1");
    // The refused paths each probe a different rule. ws-other begins with the same letters as ws
    // but is a sibling, so comparing text prefixes would let it in. p1/../../escaped starts inside
    // and climbs out. ./p1/dot stays inside and is still refused for its dot step. ws itself does
    // not count as being inside ws.
    const struct {
        std::string path;
        bool restorable;
        const char* reason;
    } cases[] = {
        {ws + "/p1/dist", true, ""},
        {path_to_text(tree_.path("outside/dist")), false, "outside the folder this run scanned"},
        {ws + "-other/dist", false, "outside the folder this run scanned"},
        {ws + "/p1/../../escaped", false, "\"..\" steps"},
        {ws + "/./p1/dot", false, "\"..\" steps"},
        {ws, false, "outside the folder this run scanned"},
        {"/etc/clearvane-restore-test", false, "outside the folder this run scanned"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(c.path);
        // The Trash record gets the normalised path while the manifest keeps the raw text:
        // ws/p1/../../escaped is recorded as "escaped" beside ws. Every case thus has an entry
        // made for it, named e1 to e7, and a refusal is not just a missing entry.
        const fs::path original = path_from_text(c.path).lexically_normal();
        trash_entry("e" + std::to_string(paths.size()), original, when - std::chrono::seconds(1),
                    "x");
    }
    const fs::path manifest = manifest_of(when, paths, ws);
    const auto plan = plan_by_path(manifest);
    for (const auto& c : cases) {
        const RestoreCandidate& candidate = plan.at(c.path);
        EXPECT_EQ(candidate.restorable(), c.restorable) << c.path << ": " << candidate.state_note;
        if (c.restorable) continue;
        EXPECT_EQ(candidate.state, RestoreState::blocked) << c.path;
        EXPECT_NE(candidate.state_note.find(c.reason), std::string::npos)
            << c.path << ": " << candidate.state_note;
    }
    // Even when asked for, nothing outside comes back.
    FreedesktopTrash trash;
    const auto results = restore_items(load_cleanup_run(manifest), paths, trash);
    // One result for each path asked for, the refused ones included.
    ASSERT_EQ(results.size(), paths.size());
    for (const auto& result : results) {
        // The first case is the only restorable one.
        const bool inside = result.candidate.path == paths[0];
        EXPECT_EQ(result.status, inside ? RestoreStatus::restored : RestoreStatus::skipped)
            << result.candidate.path << ": " << result.note;
    }
    // Refused items must not leave parent folders behind either.
    EXPECT_FALSE(fs::exists(tree_.path("outside")));
    EXPECT_FALSE(fs::exists(tree_.path("escaped")));
    EXPECT_FALSE(fs::exists("/etc/clearvane-restore-test"));
}

TEST_F(HandTrash, AScannedFolderReplacedByALinkTakesNothingBack) {
    const auto when = Clock::from_time_t(1772356502);
    const fs::path dist = tree_.path("ws/web/dist");
    tree_.dir("ws/web");
    trash_entry("dist", dist, when - std::chrono::seconds(1), "moved");
    // Written while ws is still a real folder; the swap has to come afterwards to stand for a
    // change between cleanup and restore.
    const fs::path manifest = manifest_at(when, dist, path_to_text(tree_.path("ws")));
    // The scanned folder now points at a folder elsewhere that has the same layout.
    fs::rename(tree_.path("ws"), tree_.path("ws.real"));
    // The same layout means that ws/web still resolves and the parent of dist exists, so no
    // missing folder can be the reason for the refusal.
    tree_.dir("elsewhere/web");
    fs::create_directory_symlink(tree_.path("elsewhere"), tree_.path("ws"));

    const auto plan = plan_by_path(manifest);
    EXPECT_EQ(plan.at(path_to_text(dist)).state, RestoreState::blocked);
    EXPECT_NE(plan.at(path_to_text(dist)).state_note.find("is now a link"), std::string::npos)
        << plan.at(path_to_text(dist)).state_note;
    FreedesktopTrash trash;
    EXPECT_EQ(restore_items(load_cleanup_run(manifest), {path_to_text(dist)}, trash)[0].status,
              RestoreStatus::skipped);
    // The last step refuses it too, whatever the plan said.
    const auto entries = trash.entries_for(dist);
    ASSERT_EQ(entries.size(), 1u);
    // Calling put_back directly bypasses the plan, which matters because a folder can be swapped
    // after planning. The refusal comes back as false with a note, not as an exception.
    const auto [ok, note] = trash.put_back(entries[0], dist, tree_.path("ws"), true);
    EXPECT_FALSE(ok);
    EXPECT_NE(note.find("is now a link or not a folder"), std::string::npos) << note;
    // Nothing arrived through the link, and the content is still in the Trash, so a refused
    // restore loses nothing.
    EXPECT_TRUE(fs::is_empty(tree_.path("elsewhere/web")));
    EXPECT_TRUE(fs::exists(tree_.path("data/Trash/files/dist/main.js")));
}

TEST_F(HandTrash, AnEntryThatIsNoLongerWhatWasMovedIsBlocked) {
    const auto when = Clock::from_time_t(1772356502);
    const fs::path ws = tree_.dir("ws");
    const fs::path linked = ws / "a/dist";
    const fs::path filed = ws / "b/dist";
    // Both parents exist, which leaves the kind of the entry as the reason for blocking.
    tree_.dir("ws/a");
    tree_.dir("ws/b");
    trash_entry("linked", linked, when - std::chrono::seconds(1), "x");
    trash_entry("filed", filed, when - std::chrono::seconds(1), "x");
    const fs::path manifest =
        manifest_of(when, {path_to_text(linked), path_to_text(filed)}, path_to_text(ws));
    // The entries are swapped: a link to a private folder, and a plain file.
    tree_.file_with("secret/key.txt", "secret");
    // Only the content under files is swapped. The records under info stay, so both entries are
    // still found for their original paths.
    fs::remove_all(tree_.path("data/Trash/files/linked"));
    // The link leads to a folder, so a check that followed it would see the expected kind; the
    // link itself has to be examined.
    fs::create_directory_symlink(tree_.path("secret"), tree_.path("data/Trash/files/linked"));
    fs::remove_all(tree_.path("data/Trash/files/filed"));
    tree_.file_with("data/Trash/files/filed", "a file");

    const auto plan = plan_by_path(manifest);
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {{linked, "entry is now a link, not the folder that was moved"},
                 {filed, "entry is now a file, but a folder was moved"}};
    FreedesktopTrash trash;
    for (const auto& c : cases) {
        const RestoreCandidate& candidate = plan.at(path_to_text(c.path));
        EXPECT_EQ(candidate.state, RestoreState::blocked) << c.path;
        EXPECT_NE(candidate.state_note.find(c.reason), std::string::npos) << candidate.state_note;
        // The last step checks the kind again right before the rename.
        const auto entries = trash.entries_for(c.path);
        ASSERT_EQ(entries.size(), 1u);
        const auto [ok, note] = trash.put_back(entries[0], c.path, ws, true);
        EXPECT_FALSE(ok) << c.path;
        // symlink_status looks at the path itself, so a link moved here would be noticed even if
        // its target did not exist.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.path;
    }
    // The folder behind the link must come through with its content unchanged.
    EXPECT_EQ(read_file_bytes(tree_.path("secret/key.txt")), "secret");
}

TEST_F(HandTrash, RunListNewestFirstAndDamagedManifestsLeftOut) {
    const auto when = Clock::from_time_t(1772356502);
    manifest_at(when, tree_.path("ws/a"), "");
    const fs::path newer = manifest_at(when + std::chrono::minutes(1), tree_.path("ws/b"), "");
    // Two kinds of damage: text that is not JSON, and valid JSON that lacks what a cleanup run
    // needs. Neither may stop the other runs from being listed.
    tree_.file_with("manifests/cleanup_broken.json", "{not json");
    tree_.file_with("manifests/cleanup_other.json", "{\"run_id\": \"x\"}");
    const auto runs = list_cleanup_runs(tree_.path("manifests"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].manifest_json, newer);
    // The newer run's not_before is the moment the older run finished, so the periods of the two
    // runs meet without overlapping.
    EXPECT_EQ(runs[0].not_before, runs[1].finished_at);
    EXPECT_EQ(runs[0].moved_count, 1u);
    // The list passes over this file, but loading it directly throws, so a caller who asks for one
    // particular run learns that it cannot be read.
    EXPECT_THROW(load_cleanup_run(tree_.path("manifests/cleanup_other.json")), std::runtime_error);
}

}  // namespace
}  // namespace clearvane::testing
