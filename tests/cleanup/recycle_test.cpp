/*
 * Exercises the path from a list of cleanup targets to a request to the Windows shell or the
 * desktop Trash, and back from the reply to a note and a MoveAnswer. ScriptedShell stands in for
 * the shell: it logs the paths it is asked to delete, moves some of them into a HoldingBin and
 * gives a fixed reply. Most cases therefore check three things separately: what was asked, what
 * the caller was told and what is left on disk. The later tests swap folders for links to show
 * that a request is refused before the shell sees it. The trash function and the last-step hook
 * are shared state, so tests that install one clear it again.
 */
#include "cleanup/recycle.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleanup_fixture.hpp"
#include "platform/os.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// With 85 items and a size of 40 the cuts fall at 40 and 80, so chunk 1 starts with value 40 and
// chunk 2 holds 80 to 84. A size of 0 must neither loop forever nor drop items: it gives 85
// chunks, one item apiece. Empty input gives no chunks rather than one empty chunk.
TEST(ChunkedTest, CutsInOrderWithAShorterLastChunk) {
    std::vector<int> items(85);
    for (int i = 0; i < 85; ++i) items[static_cast<std::size_t>(i)] = i;
    const auto chunks = chunked(items, 40);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 40u);
    EXPECT_EQ(chunks[1].size(), 40u);
    EXPECT_EQ(chunks[2].size(), 5u);
    EXPECT_EQ(chunks[1].front(), 40);
    EXPECT_EQ(chunks[2].back(), 84);
    EXPECT_EQ(chunked(items, 0).size(), 85u);
    EXPECT_TRUE(chunked(std::vector<int>{}, 40).empty());
    EXPECT_EQ(chunked(std::vector<int>{1, 2}, 40).size(), 1u);
}

// The match works on the text alone and ignores case, accepting both "canceled" and "cancelled".
// Code 1223 counts as a cancel even though its sentence has no such word, while code 5 in the same
// sentence does not. An empty note is not an abort.
TEST(AbortNoteTest, TellsAbortsAndCancelsFromOtherFailures) {
    const struct {
        const char* note;
        bool abort;
    } cases[] = {
        {"Operation aborted or canceled by Windows/user; Clearvane skipped this item with no "
         "confirmed change.",
         true},
        {"Batched operation aborted or canceled; Clearvane will retry remaining existing targets "
         "one by one so skipped items do not stop the whole cleanup.",
         true},
        {"Recycle Bin API returned error code 1223; no change was confirmed by Clearvane.", true},
        {"User CANCELLED it", true},
        {"ERROR_CANCELLED", true},
        {"Recycle Bin API returned error code 5; no change was confirmed by Clearvane.", false},
        {"Path no longer exists.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(note_indicates_windows_abort(c.note), c.abort) << c.note;
}

// The shell reads this list until it meets two NULs in a row, so a missing final NUL would let it
// read past the end. The two paths of 6 characters give 6 + 1 + 6 + 1 + 1 = 15 units. An empty
// list still yields both terminators. The expected NULs are added as single characters because a
// string built from a literal stops at the first one.
TEST(ShellPathListTest, EachPathEndsInOneNulAndTheListInTwo) {
    const std::u16string list = shell_path_list({fs::path("/a/one"), fs::path("/b/two")});
    EXPECT_EQ(list, std::u16string(u"/a/one") + u'\0' + u"/b/two" + u'\0' + u'\0');
    const std::u16string single = shell_path_list({fs::path("/x")});
    EXPECT_EQ(single, std::u16string(u"/x") + u'\0' + u'\0');
    EXPECT_EQ(shell_path_list({}), std::u16string(2, u'\0'));
}

// A scripted shell: records every request and answers as told; "moves" go into a
// holding folder inside the test tree.
struct ScriptedShell {
    // The default take is the largest std::size_t, so the whole request is moved. The default
    // reply means that the call was made, with no error text, code 0 and no abort.
    explicit ScriptedShell(HoldingBin* holding, std::size_t take = static_cast<std::size_t>(-1),
                           ShellDeleteOutcome reply = {true, "", 0, false}, bool raise = false)
        : bin(holding), move_first(take), answer(std::move(reply)), throws(raise) {}

    // Not owned; the bin must outlive the calls made through function().
    HoldingBin* bin;
    std::size_t move_first;  // how many paths it takes
    ShellDeleteOutcome answer;
    bool throws;
    std::vector<std::vector<fs::path>> requests;

    // The returned closure holds a bare this pointer, so the ScriptedShell has to stay alive and
    // in place while the code under test uses it. The reply is fixed in advance and does not
    // depend on how many paths were moved, which lets a case combine, for instance, a confirmed
    // reply with no move at all.
    ShellDeleteFunction function() {
        return [this](const std::vector<fs::path>& paths) {
            // Logged before the throw, so a call that raises still counts as one request.
            requests.push_back(paths);
            if (throws) throw std::runtime_error("shell exploded");
            // Stops at the shorter of the request and move_first; paths beyond that stay on disk.
            for (std::size_t i = 0; i < paths.size() && i < move_first; ++i) bin->take(paths[i]);
            return answer;
        };
    }
};

// One row for the single and batch tables. The fields move_first, answer and throws script the
// shell; ok, note and moved are what must follow. The field moved speaks for the whole row, so a
// row that moves only part of a batch cannot be expressed.
struct ShellCase {
    const char* name;
    std::size_t move_first;
    ShellDeleteOutcome answer;
    bool throws;
    bool ok;
    std::string note;
    bool moved;
};

// The order of the checks shows in the rows: a raised exception or a call that was never made
// gives "failed:" plus the error text, the abort flag gives the skipped note even with code 0, and
// other nonzero codes are quoted in the note. Code 1223 keeps the error code wording here,
// although it is classed as declined elsewhere.
TEST(ShellMoveTest, SingleMoveNotes) {
    const ShellCase cases[] = {
        {"confirmed", 1, {true, "", 0, false}, false, true, "Moved to Recycle Bin.", true},
        {"declined",
         0,
         {true, "", 0, true},
         false,
         false,
         "Operation aborted or canceled by Windows/user; Clearvane skipped this item with no "
         "confirmed change.",
         false},
        {"abort flag wins over a zero code",
         0,
         {true, "", 0, true},
         false,
         false,
         "Operation aborted or canceled by Windows/user; Clearvane skipped this item with no "
         "confirmed change.",
         false},
        {"cancelled code",
         0,
         {true, "", 1223, false},
         false,
         false,
         "Recycle Bin API returned error code 1223; no change was confirmed by Clearvane.",
         false},
        {"access denied",
         0,
         {true, "", 5, false},
         false,
         false,
         "Recycle Bin API returned error code 5; no change was confirmed by Clearvane.",
         false},
        {"no entry point",
         0,
         {false, "SHFileOperationW is unavailable", 0, false},
         false,
         false,
         "Recycle Bin API failed: SHFileOperationW is unavailable",
         false},
        {"call raised", 0, {}, true, false, "Recycle Bin API failed: shell exploded", false},
    };
    // A new workspace and bin for each row, because the confirmed row really moves its folder
    // away.
    for (const auto& c : cases) {
        CleanupWorkspace w;
        HoldingBin bin(w.tree().path("bin"));
        const fs::path target = w.node_project_with_dist("app");
        ScriptedShell shell(&bin, c.move_first, c.answer, c.throws);
        // Passed with a "." in the middle while target has none, so that the request check below
        // can tell a resolved path from one passed through unchanged.
        const OkNote result = shell_move_single(w.ws("app/./dist"), shell.function());
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.note, c.note) << c.name;
        EXPECT_EQ(fs::exists(target), !c.moved) << c.name;
        // Has to be an ASSERT: requests[0] is read next and would be out of bounds if the shell
        // had not been called.
        ASSERT_EQ(shell.requests.size(), 1u) << c.name;
        // The request carries the resolved absolute path, "." removed.
        EXPECT_EQ(shell.requests[0], std::vector<fs::path>{target}) << c.name;
    }
}

// Existence is checked before the shell is called. The scripted shell would have replied with
// success, so a failed result together with an empty log shows that the refusal came from the
// caller.
TEST(ShellMoveTest, SingleMoveOfAVanishedPathTouchesNothing) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    ScriptedShell shell(&bin);
    const OkNote result = shell_move_single(w.ws("gone"), shell.function());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.note, "Path no longer exists.");
    EXPECT_TRUE(shell.requests.empty());
}

// Resolving must stop short of the last path component. If the link itself were followed, the
// request would name the "precious" folder outside the workspace and its files would be moved. The
// request therefore has to be the link's own path, and data.txt must still read "keep" afterwards.
TEST(ShellMoveTest, ALinkInPlaceOfTheTargetIsMovedItselfNotWhatItPointsAt) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    const fs::path outside = w.tree().dir("precious");
    w.tree().file_with("precious/data.txt", "keep");
    w.tree().dir("ws/app");
    fs::create_directory_symlink(outside, w.ws("app/dist"));
    ScriptedShell shell(&bin);
    ASSERT_TRUE(shell_move_single(w.ws("app/dist"), shell.function()).ok);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0][0], w.ws("app/dist"));
    EXPECT_EQ(read_file_bytes(outside / "data.txt"), "keep");
}

// Same reply handling as for single moves, but with batch wording. The confirmed note carries the
// number of paths, 3 here, and the abort and error code notes announce another attempt, as the
// targets are still in place.
TEST(ShellMoveTest, BatchNotes) {
    const ShellCase cases[] = {
        {"confirmed",
         3,
         {true, "", 0, false},
         false,
         true,
         "Moved 3 target(s) to Recycle Bin in one batched request.",
         true},
        {"aborted",
         0,
         {true, "", 0, true},
         false,
         false,
         "Batched operation aborted or canceled; Clearvane will retry remaining existing targets "
         "one by one so skipped items do not stop the whole cleanup.",
         false},
        {"error code",
         0,
         {true, "", 2, false},
         false,
         false,
         "Batched Recycle Bin API returned error code 2; Clearvane will try safe fallback for "
         "this chunk.",
         false},
        {"no entry point",
         0,
         {false, "no shell32", 0, false},
         false,
         false,
         "Batched Recycle Bin API failed: no shell32",
         false},
        {"call raised",
         0,
         {},
         true,
         false,
         "Batched Recycle Bin API failed: shell exploded",
         false},
    };
    for (const auto& c : cases) {
        CleanupWorkspace w;
        HoldingBin bin(w.tree().path("bin"));
        const std::vector<fs::path> paths = {w.node_project_with_dist("a"),
                                             w.node_project_with_dist("b"),
                                             w.node_project_with_dist("c")};
        // For the confirmed row move_first is 3, equal to the number of paths, so the shell takes
        // all of them; the other rows take none.
        ScriptedShell shell(&bin, c.move_first, c.answer, c.throws);
        const OkNote result = shell_move_batch(paths, shell.function());
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.note, c.note) << c.name;
        ASSERT_EQ(shell.requests.size(), 1u) << c.name;
        // One request holding the three paths in the order given; a batch split into single calls
        // would fail the count above.
        EXPECT_EQ(shell.requests[0], paths) << c.name;
        for (const auto& p : paths) EXPECT_EQ(fs::exists(p), !c.moved) << c.name;
    }
}

// All paths are checked before the request goes out, so one missing path holds back the whole
// batch, including the first folder, which does exist. The note names the missing path so that the
// caller can tell which one it was.
TEST(ShellMoveTest, BatchStopsAtTheFirstMissingPathWithoutMovingAnything) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    const fs::path first = w.node_project_with_dist("a");
    const fs::path second = w.ws("b/dist");
    ScriptedShell shell(&bin);
    const OkNote result = shell_move_batch({first, second}, shell.function());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.note, "PRE_BATCH_MISSING: path no longer exists before batch move: " +
                               path_to_text(second));
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(fs::exists(first));

    // An empty batch counts as success and must not reach the shell.
    const OkNote empty = shell_move_batch({}, shell.function());
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.note, "No paths needed a Recycle Bin move.");
    EXPECT_TRUE(shell.requests.empty());
}

// Callers should branch on the answer, not on the wording. A reply with the abort flag or code
// 1223 is declined, another nonzero code is failed, and a call that could not be made or that
// raised is not_issued.
TEST(ShellMoveTest, AnswerComesFromTheShellNotFromTheNote) {
    const struct {
        const char* name;
        ShellDeleteOutcome reply;
        bool throws;
        MoveAnswer answer;
    } cases[] = {
        {"confirmed", {true, "", 0, false}, false, MoveAnswer::moved},
        {"abort flag", {true, "", 0, true}, false, MoveAnswer::declined},
        {"cancelled code", {true, "", 1223, false}, false, MoveAnswer::declined},
        {"access denied", {true, "", 5, false}, false, MoveAnswer::failed},
        // An error text that happens to say "abort" is still a request never made.
        {"no shell",
         {false, "abort-controller shell32 missing", 0, false},
         false,
         MoveAnswer::not_issued},
        {"raised", {}, true, MoveAnswer::not_issued},
    };
    for (const auto& c : cases) {
        CleanupWorkspace w;
        HoldingBin bin(w.tree().path("bin"));
        const std::vector<fs::path> paths = {w.node_project_with_dist("a"),
                                             w.node_project_with_dist("b")};
        // Takes no paths, so both folders are still there for the batch call that follows. The
        // confirmed row expects moved even so: the answer follows the reply, not the state of the
        // disk.
        ScriptedShell single(&bin, 0, c.reply, c.throws);
        EXPECT_EQ(shell_move_single(paths[0], single.function()).answer, c.answer) << c.name;
        ScriptedShell batch(&bin, 0, c.reply, c.throws);
        EXPECT_EQ(shell_move_batch(paths, batch.function()).answer, c.answer) << c.name;
    }
}

#ifndef _WIN32
// With a scan root as the last argument, the target's parent is resolved and compared with that
// root. The path "ws/app/dist" looks as if it were inside, but its parent now leads to
// "elsewhere/app", so single, batch and trash moves must all answer outside_root.
TEST(ShellMoveTest, ParentSwappedForALinkOutOfTheRootIsNeverRequested) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    const fs::path inside = w.node_project_with_dist("ok");
    // "ws/app" was a project when it was validated; now it points at a folder elsewhere.
    w.tree().file_with("elsewhere/app/dist/precious.txt", "keep");
    fs::create_directory_symlink(w.tree().path("elsewhere/app"), w.ws("app"));
    const fs::path swapped = w.ws("app/dist");

    ScriptedShell shell(&bin);
    const MoveOutcome single = shell_move_single(swapped, shell.function(), w.root());
    EXPECT_EQ(single.answer, MoveAnswer::outside_root);
    EXPECT_EQ(single.note, NOTE_OUTSIDE_SCAN_ROOT);
    // The valid folder comes first on purpose: one path outside the root refuses the whole batch,
    // and the valid folder has to remain as well.
    const MoveOutcome batch = shell_move_batch({inside, swapped}, shell.function(), w.root());
    EXPECT_EQ(batch.answer, MoveAnswer::outside_root);
    EXPECT_TRUE(move_request_touched_nothing(batch.answer));
    // The callback would report success, so this flag is what shows that it was never reached.
    bool trash_called = false;
    const MoveOutcome trash = move_to_trash_with(
        swapped,
        [&](const fs::path&, const std::optional<fs::path>&) {
            trash_called = true;
            return TrashOutcome{true, ""};
        },
        w.root());
    EXPECT_EQ(trash.answer, MoveAnswer::outside_root);
    EXPECT_FALSE(trash_called);
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(fs::exists(w.tree().path("elsewhere/app/dist/precious.txt")));
    EXPECT_TRUE(fs::exists(inside));

    // The same request inside the root goes ahead.
    EXPECT_EQ(shell_move_single(inside, shell.function(), w.root()).answer, MoveAnswer::moved);
}
#endif

#ifndef _WIN32
// The shell resolves the path itself, so the last look before the request must see a parent
// swapped for a link after the path was resolved: nothing is then asked of the shell.
TEST(ShellMoveTest, AParentSwappedForALinkAtTheLastStepIsNeverRequested) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    const fs::path inside = w.node_project_with_dist("ok");
    const fs::path dist = w.node_project_with_dist("app");
    w.tree().file_with("elsewhere/app/dist/precious.txt", "keep");
    // Runs from the last-step hook, after the path has been resolved and accepted. The early
    // return matters when the hook fires more than once: a second rename would try to put the link
    // over the app.real folder and throw.
    auto swap = [&](const fs::path&) {
        if (fs::is_symlink(w.ws("app"))) return;
        fs::rename(w.ws("app"), w.ws("app.real"));
        fs::create_directory_symlink(w.tree().path("elsewhere/app"), w.ws("app"));
    };
    ScriptedShell shell(&bin);
    // The hook is global and its lambda refers to the local workspace, so it is installed just
    // before the call and cleared straight after it.
    set_last_step_hook(swap);
    const MoveOutcome single = shell_move_single(dist, shell.function(), w.root());
    set_last_step_hook({});
    EXPECT_EQ(single.answer, MoveAnswer::outside_root);
    EXPECT_EQ(single.note, NOTE_CHANGED_BEFORE_MOVE);

    // Puts the starting state back for the batch: remove deletes only the link, then the real
    // folder gets its old name, so that the path is valid again when the batch first resolves it.
    fs::remove(w.ws("app"));
    fs::rename(w.ws("app.real"), w.ws("app"));
    set_last_step_hook(swap);
    const MoveOutcome batch = shell_move_batch({inside, dist}, shell.function(), w.root());
    set_last_step_hook({});
    EXPECT_EQ(batch.answer, MoveAnswer::outside_root);
    EXPECT_TRUE(move_request_touched_nothing(batch.answer));
    // Searched for rather than compared whole, so the batch note may add text of its own around
    // the reason.
    EXPECT_NE(batch.note.find(NOTE_CHANGED_BEFORE_MOVE), std::string::npos) << batch.note;

    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(fs::exists(w.tree().path("elsewhere/app/dist/precious.txt")));
    // The real build output still sits under its swapped name, and the folder behind the link is
    // intact too, so neither side of the swap was moved.
    EXPECT_TRUE(fs::exists(w.ws("app.real/dist/main.js")));
    EXPECT_TRUE(fs::exists(inside));
}
#endif

// Off Windows the two move functions return a fixed note, the low-level call reports that it was
// not made, and the platform transfer says it does not batch.
TEST(WindowsMoveTest, OtherSystemsRefuseWithoutTouchingAnything) {
    if (is_windows()) GTEST_SKIP() << "the real shell is exercised by the Windows suite";
    CleanupWorkspace w;
    const fs::path target = w.node_project_with_dist("app");
    EXPECT_EQ(move_to_recycle_bin_windows(target).note,
              "Windows Recycle Bin API is only available on Windows.");
    EXPECT_EQ(move_paths_to_recycle_bin_windows({target}).note,
              "Batched Recycle Bin moves are only available on Windows.");
    EXPECT_TRUE(fs::exists(target / "main.js"));
    EXPECT_FALSE(shell_recycle_paths({target}).called);
    EXPECT_FALSE(platform_recycle_transfer()->batches());
}

// A null function gives the unavailable note, a reported failure passes its text on unchanged, and
// an exception is caught with its message used as the note, so a throwing facility does not end
// the run.
TEST(TrashMoveTest, FacilityOutcomesBecomePairs) {
    CleanupWorkspace w;
    const fs::path target = w.node_project_with_dist("app");
    std::vector<fs::path> handed;
    const struct {
        const char* name;
        TrashFunction trash;
        bool ok;
        std::string note;
    } cases[] = {
        {"none installed", nullptr, false, TRASH_UNAVAILABLE_NOTE},
        {"moved",
         [&](const fs::path& p, const std::optional<fs::path>&) {
             handed.push_back(p);
             return TrashOutcome{true, ""};
         },
         true, "Moved to Trash."},
        {"failed",
         [](const fs::path&, const std::optional<fs::path>&) {
             return TrashOutcome{false, "Invalid cross-device link"};
         },
         false, "Invalid cross-device link"},
        {"raised",
         [](const fs::path&, const std::optional<fs::path>&) -> TrashOutcome {
             // The lambda spells out its return type because a body that only throws would be
             // deduced as void and would not convert to TrashFunction.
             throw std::runtime_error("trash exploded");
         },
         false, "trash exploded"},
    };
    for (const auto& c : cases) {
        const OkNote result = move_to_trash_with(w.ws("app/./dist"), c.trash);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.note, c.note) << c.name;
    }
    // The path goes to the facility exactly as given.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], w.ws("app/./dist"));
    // A search with rfind limited to position 0 can match only at the start, so this tests for a
    // prefix and leaves the rest of the note free.
    EXPECT_EQ(TRASH_UNAVAILABLE_NOTE.rfind("Trash support unavailable on this OS.", 0), 0u);
}

// The installed function is process-wide. It is cleared first so that a leftover from elsewhere
// cannot decide the result, and cleared again after the move because the lambda refers to the
// local bin.
TEST(TrashMoveTest, DispatchUsesTheInstalledFacility) {
    if (is_windows()) GTEST_SKIP() << "Windows moves through the shell";
    CleanupWorkspace w;
    const fs::path target = w.node_project_with_dist("app");
    set_trash_function(nullptr);
    EXPECT_EQ(move_to_recycle_bin(target).note, TRASH_UNAVAILABLE_NOTE);
    HoldingBin bin(w.tree().path("bin"));
    set_trash_function([&](const fs::path& p, const std::optional<fs::path>&) {
        bin.take(p);
        return TrashOutcome{true, ""};
    });
    const OkNote moved = move_to_recycle_bin(target);
    set_trash_function(nullptr);
    EXPECT_TRUE(moved.ok);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace clearvane::testing
