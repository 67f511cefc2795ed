// Restoring cleanup runs from the real freedesktop Trash: items go in through the same
// Trash move the desktop uses, come back through the restore engine, and trash-cli
// checks what the Trash holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cleanup/cleanup_fixture.hpp"
#include "cleanup/manifest.hpp"
#include "cleanup/run.hpp"
#include "platform/path_text.hpp"
#include "restore/restore.hpp"
#include "restore/trash_move.hpp"
#include "support/child_process.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// Bytes, permission bits and modification time of everything at and below a path.
struct EntryState {
    std::string bytes;
    // symlink_status reads the mode of the entry itself, so a link is not followed to its target
    // for this field.
    fs::perms perms;
    fs::file_time_type modified;
    bool operator==(const EntryState&) const = default;
};
// Keys are relative to the parent of the top, so "ws/web/dist" yields "dist", "dist/bin" and
// "dist/bin/run.sh", and a single file yields just its own name. The sorted map makes two
// snapshots comparable whatever order the file system lists entries in.
std::map<std::string, EntryState> state_below(const fs::path& top) {
    std::map<std::string, EntryState> out;
    auto add = [&](const fs::path& path) {
        // Folders get empty bytes; a file that is lost from one still shows up, because its key is
        // then absent from the map.
        EntryState state{fs::is_regular_file(path) ? read_file_bytes(path) : std::string(),
                         fs::symlink_status(path).permissions(), fs::last_write_time(path)};
        out[path.lexically_relative(top.parent_path()).string()] = state;
    };
    add(top);
    if (fs::is_directory(top)) {
        for (const auto& entry : fs::recursive_directory_iterator(top)) add(entry.path());
    }
    return out;
}

// The tool's output, or a text in angle brackets when it could not be run.
std::string run_tool(const std::string& name, const fs::path& output) {
    const fs::path program = find_program(name);
    ChildProcess process(program, {}, output);
    if (!process.started()) return "<" + name + " did not start>";
    if (!process.wait_for(std::chrono::seconds(30))) return "<" + name + " did not finish>";
    return read_file_bytes(output);
}

// Each test works in its own temporary workspace with XDG_DATA_HOME pointing into it, so the
// cleanup, the restore and trash-cli all use a throwaway Trash and not the user's own. The usual
// path through a test is clean_up, then load_cleanup_run on the manifest it returns, then
// restore_items or states on that run.
class RestoreTrashTest : public ::testing::Test {
  protected:
    RestoreTrashTest() : data_("XDG_DATA_HOME", path_to_text(ws_.tree().path("data"))) {
        install_freedesktop_trash();
    }
    // The Trash function outlives a single fixture, so it is set back to empty here.
    ~RestoreTrashTest() override { set_trash_function({}); }

    // A skip in SetUp also keeps the test body from running, so no test moves anything on a
    // machine without trash-list.
    void SetUp() override {
        if (find_program("trash-list").empty()) {
            GTEST_SKIP() << "trash-cli is not installed (scripts/install_deps.sh test installs it)";
        }
    }

    // Cleanup manifests and restore manifests both go into this folder.
    fs::path manifests() const { return ws_.tree().path("manifests"); }

    // Cleans up the items through the real run and its manifest writer; the run's
    // manifest is returned.
    fs::path clean_up(const std::vector<CleanupItem>& items) {
        CleanupRunOutcome outcome;
        CleanupWorkerHooks hooks;
        // The hook stores into a local by reference, and the results are read straight after
        // run_cleanup_worker returns. The worker therefore has to call done before it returns.
        hooks.done = [&](CleanupRunOutcome o) { outcome = std::move(o); };
        hooks.log_event = [](EventKind, const ojson&) {};
        run_cleanup_worker(items, ws_.root(), platform_recycle_transfer(), hooks);
        // EXPECT is used here because ASSERT needs a function returning void, while this one
        // returns a path.
        for (const auto& result : outcome.results) {
            EXPECT_EQ(result.status, CleanupStatus::moved)
                << result.item.path << ": " << result.note;
        }
        // The manifest writer is passed in, which is how the manifest lands in the test's own
        // folder.
        const CleanupFinishSummary summary = finish_cleanup_results(
            outcome.results, ws_.root(), [](EventKind, const ojson&) {},
            [&](const std::vector<CleanupResult>& results,
                const std::optional<fs::path>& scan_root) {
                return write_cleanup_manifest_in(manifests(), results, scan_root);
            });
        EXPECT_FALSE(summary.manifest_json.empty()) << summary.manifest_error;
        return path_from_text(summary.manifest_json);
    }

    // Plans afresh with a new FreedesktopTrash on each call, so the texts reflect the disk and the
    // Trash at that moment. The map is returned by value: indexing it with a path the plan lacks
    // gives an empty string, which fails the comparison and does not crash.
    std::map<std::string, std::string> states(const CleanupRunInfo& run) {
        FreedesktopTrash trash;
        std::map<std::string, std::string> out;
        for (const auto& candidate : plan_restore(run, trash)) {
            out[candidate.path] = restore_state_text(candidate.state);
        }
        return out;
    }

    // Both tools write to the same output file, so a listing has to be read before the next tool
    // starts; run_tool does so by returning the text.
    std::string trash_list() { return run_tool("trash-list", ws_.tree().path("tool-output")); }

    // Must stay declared before data_: members are initialised in declaration order, and data_
    // takes its path from this workspace's tree.
    CleanupWorkspace ws_;
    ScopedEnv data_;
};

TEST_F(RestoreTrashTest, TwoOfThreeComeBackExactlyAndTheThirdStaysInTheTrash) {
    const fs::path dist = ws_.node_project_with_dist("web");
    ws_.tree().file_with("ws/web/dist/bin/run.sh", "#!/bin/sh\necho hi\n");
    // Modes 0750, 0700 and 0604 differ from the 0644 and 0755 that new files and folders get under
    // the common umask 022, so a restore that recreated entries with default modes would be
    // noticed.
    fs::permissions(dist / "bin/run.sh", fs::perms(0750));
    fs::permissions(dist / "bin", fs::perms(0700));
    ws_.tree().file_with("ws/tool/pyproject.toml", "[project]\n");
    const fs::path cache = ws_.tree().file("ws/tool/__pycache__/main.cpython-311.pyc", 700);
    const fs::path pycache = cache.parent_path();
    const fs::path eslint = ws_.tree().file_with("ws/web/.eslintcache", "[1,2]");
    fs::permissions(eslint, fs::perms(0604));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    // The times are set after all files exist, because adding an entry to a folder renews the
    // folder's modification time. At 40 days back (960 hours), a time renewed by the restore
    // cannot pass for the original.
    for (const fs::path& p : {dist / "main.js", dist / "bin", dist, pycache, eslint}) {
        fs::last_write_time(p, old);
    }
    // Taken after the last change to modes and times and before the cleanup, as it is the
    // reference for the exact comparison further down.
    const auto dist_before = state_below(dist);
    const auto eslint_before = state_below(eslint);

    const fs::path manifest =
        clean_up({item_for(dist, "generic_build"), item_for(pycache, "python_cache"),
                  item_for(eslint, "javascript_cache_files")});
    ASSERT_FALSE(fs::exists(dist));
    CleanupRunInfo run = load_cleanup_run(manifest);
    ASSERT_EQ(run.moved_records.size(), 3u);
    EXPECT_EQ(run.trash_locations.size(), 3u);  // the exact entries were noted at move time
    for (const auto& [path, state] : states(run)) EXPECT_EQ(state, "In Trash") << path;

    FreedesktopTrash trash;
    // Items are selected by their original path as text; the unselected pycache must produce
    // neither a result nor a change.
    const std::vector<RestoreResult> results =
        restore_items(run, {path_to_text(dist), path_to_text(eslint)}, trash);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) {
        EXPECT_EQ(result.status, RestoreStatus::restored)
            << result.candidate.path << ": " << result.note;
    }
    EXPECT_EQ(state_below(dist), dist_before);
    EXPECT_EQ(state_below(eslint), eslint_before);
    EXPECT_FALSE(fs::exists(pycache));
    // Comparing the whole map also catches a candidate too many or too few, not just a wrong
    // state.
    EXPECT_EQ(states(run),
              (std::map<std::string, std::string>{{path_to_text(dist), "Restored"},
                                                  {path_to_text(eslint), "Restored"},
                                                  {path_to_text(pycache), "In Trash"}}));

    // The Trash itself agrees: only the third entry is left, and its information file
    // still points at the original place.
    const std::string listing = trash_list();
    // The leading space and the newline pin the match to a full path at the end of a listing line.
    // The two searches below leave them out, so that anything under dist would be found as well.
    EXPECT_NE(listing.find(" " + path_to_text(pycache) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(path_to_text(dist)), std::string::npos) << listing;
    EXPECT_EQ(listing.find(path_to_text(eslint)), std::string::npos) << listing;

    // The audit trail: a manifest pair and the events.
    std::vector<std::pair<std::string, ojson>> events;
    // Events are collected in order and the restore manifest is written through the callback, into
    // the same folder as the cleanup manifest.
    const RestoreFinishSummary summary = finish_restore_results(
        run, results,
        [&](EventKind type, const ojson& p) { events.emplace_back(event_kind_text(type), p); },
        [&](const CleanupRunInfo& r, const std::vector<RestoreResult>& rs) {
            return write_restore_manifest_in(manifests(), r, rs);
        });
    EXPECT_TRUE(summary.warning_text.empty()) << summary.warning_text;
    // One event for each of the two selected items, then one closing event for the run: 2 + 1 = 3.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, "restore_item");
    EXPECT_EQ(events[0].second["status"], "restored");
    EXPECT_EQ(events[0].second["state_before"], "In Trash");
    EXPECT_EQ(events[2].first, "restore");
    EXPECT_EQ(events[2].second["restored_count"], 2);
    EXPECT_EQ(events[2].second["manifest_json"], summary.manifest_json);
    const auto document = ojson::parse(read_file_bytes(path_from_text(summary.manifest_json)));
    EXPECT_EQ(document["cleanup_run_id"], run.run_id);
    EXPECT_EQ(document["restored_items"].size(), 2u);
    const std::string csv = read_file_bytes(path_from_text(summary.manifest_csv));
    // rfind with position 0 only tries the start of the text, so this is a starts-with test. The
    // file opens with the UTF-8 byte order mark; the last hex escape ends before "status" because
    // "s" is not a hex digit.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFstatus,ok,note,state_before,", 0), 0u) << csv;
    EXPECT_NE(csv.find("restored,True,Restored from the Trash.,In Trash,"), std::string::npos)
        << csv;
}

TEST_F(RestoreTrashTest, OccupiedPlaceIsBlockedAndEmptiedTrashIsNotInTrash) {
    const fs::path first = ws_.node_project_with_dist("one");
    const fs::path second = ws_.node_project_with_dist("two");
    const fs::path manifest =
        clean_up({item_for(first, "generic_build"), item_for(second, "generic_build")});
    // Writing the file recreates "ws/one/dist", so the original place is taken while the old
    // folder is in the Trash.
    ws_.tree().file_with("ws/one/dist/new.js", "rebuilt");
    const CleanupRunInfo run = load_cleanup_run(manifest);
    EXPECT_EQ(states(run)[path_to_text(first)], "Blocked");

    FreedesktopTrash trash;
    const auto results = restore_items(run, {path_to_text(first)}, trash);
    ASSERT_EQ(results.size(), 1u);
    // An occupied place counts as skipped. The missing main.js below shows that the old content
    // was not merged into the new folder either.
    EXPECT_EQ(results[0].status, RestoreStatus::skipped);
    EXPECT_NE(results[0].note.find("will not overwrite"), std::string::npos) << results[0].note;
    EXPECT_EQ(read_file_bytes(first / "new.js"), "rebuilt");
    EXPECT_FALSE(fs::exists(first / "main.js"));
    EXPECT_NE(trash_list().find(path_to_text(first)), std::string::npos);

    // Even asked directly, the move back replaces nothing.
    const RestoreCandidate blocked = restore_candidate_for(run, run.moved_records[0], trash);
    // A blocked candidate still carries its Trash entry, and the direct call below dereferences
    // it.
    ASSERT_TRUE(blocked.entry.has_value());
    // The obstacle changes from a folder to a plain file, and put_back is called without the
    // planning step, so the refusal has to come from the move itself.
    fs::remove_all(first);
    ws_.tree().file_with("ws/one/dist", "a file now");
    const auto [ok, note] = trash.put_back(*blocked.entry, first, ws_.root());
    EXPECT_FALSE(ok);
    EXPECT_NE(note.find("overwrote nothing"), std::string::npos) << note;
    EXPECT_EQ(read_file_bytes(first), "a file now");

    run_tool("trash-empty", ws_.tree().path("tool-output"));
    ASSERT_EQ(trash_list().find(path_to_text(second)), std::string::npos);
    // The second path is free and its entry is gone, unlike the first, whose place is occupied.
    EXPECT_EQ(states(run)[path_to_text(second)], "Not in Trash");
}

TEST_F(RestoreTrashTest, LinkSwappedIntoTheParentChainIsRefused) {
    // Two levels deep, so the link later replaces a folder higher up than the direct parent of
    // dist.
    const fs::path dist = ws_.node_project_with_dist("app/web");
    const fs::path manifest = clean_up({item_for(dist, "generic_build")});
    const CleanupRunInfo run = load_cleanup_run(manifest);
    FreedesktopTrash trash;
    // Captured while the chain is intact; its entry is used again for the direct move after the
    // swap.
    const RestoreCandidate before = restore_candidate_for(run, run.moved_records[0], trash);
    ASSERT_EQ(before.state, RestoreState::in_trash) << before.state_note;

    // "app" becomes a link to a folder outside the workspace that has a "web" of its own.
    const fs::path outside = ws_.tree().dir("elsewhere/web");
    fs::rename(ws_.ws("app"), ws_.ws("app_moved"));
    // "ws/app/web" still resolves to an existing folder through the link, so checking only that
    // the parent exists would accept it and restore into "elsewhere/web".
    fs::create_directory_symlink(outside.parent_path(), ws_.ws("app"));
    const RestoreCandidate after = restore_candidate_for(run, run.moved_records[0], trash);
    EXPECT_EQ(after.state, RestoreState::blocked);
    EXPECT_NE(after.state_note.find("now a link"), std::string::npos) << after.state_note;

    // The move itself refuses too, should the link appear between the check and the move.
    const auto [ok, note] = trash.put_back(*before.entry, dist, ws_.root());
    EXPECT_FALSE(ok);
    EXPECT_NE(note.find("now a link"), std::string::npos) << note;
    // Nothing was written through the link, and the listing shows the item still waiting in the
    // Trash.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_NE(trash_list().find(path_to_text(dist)), std::string::npos);
}

TEST_F(RestoreTrashTest, TwoRunsThatMovedTheSamePathEachRestoreTheirOwn) {
    const fs::path dist = ws_.node_project_with_dist("web");
    const fs::path first_run = clean_up({item_for(dist, "generic_build")});
    // Rebuilds the folder with other content, so the Trash ends up with two entries for one
    // original path.
    ws_.tree().file_with("ws/web/dist/main.js", "second build");
    const fs::path second_run = clean_up({item_for(dist, "generic_build")});
    ASSERT_NE(first_run, second_run);

    const auto runs = list_cleanup_runs(manifests());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].manifest_json, second_run);  // newest first

    FreedesktopTrash trash;
    const auto results = restore_items(load_cleanup_run(first_run), {path_to_text(dist)}, trash);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, RestoreStatus::restored) << results[0].note;
    // Only the content tells the two entries apart: the first build holds "console.log(1);" and
    // the second "second build". Matching by path alone could have brought back the wrong one.
    EXPECT_EQ(read_file_bytes(dist / "main.js"), "console.log(1);");
    // The second run's entry is still in the Trash, and the place is taken now.
    const std::string listing = trash_list();
    EXPECT_NE(listing.find(" " + path_to_text(dist) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(states(load_cleanup_run(second_run))[path_to_text(dist)], "Blocked");
}

}  // namespace
}  // namespace clearvane::testing
