/*
 * Runs run_cleanup_worker over project folders on a real file system and checks the results,
 * progress steps and events it reports. RunFixture builds the items, wraps a scripted shell or
 * trash call in a transfer, and collects what the worker's hooks receive. A test steers a run in
 * two ways: through the script, which decides what each move request does and answers, and through
 * on_progress, which runs inside the progress hook and can change the disk between validation and
 * move. The recording vectors are never cleared, so each run gets its own fixture.
 */
#include "cleanup/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleanup/validation.hpp"
#include "cleanup_fixture.hpp"
#include "platform/os.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

struct ProgressStep {
    std::uint64_t current;
    std::uint64_t total;
    std::string detail;
    std::string stage;
};

// The payload is an ordered_json, which keeps its keys in insertion order, so a comparison of
// dumped text also checks the order of the keys.
struct LoggedEvent {
    std::string type;
    nlohmann::ordered_json payload;
};

// Expected twice for an aborted batch: as the note of the fallback event, and at the end of the
// note of each item the batch had already taken.
const std::string BATCH_ABORT_NOTE =
    "Batched operation aborted or canceled; Clearvane will retry remaining existing targets one "
    "by one so skipped items do not stop the whole cleanup.";
// Used as the tail of a longer note. What comes before it depends on the disk: "Skipped. " when
// the target is still there, or a sentence saying the source path is gone.
const std::string SINGLE_ABORT_NOTE =
    "Operation aborted or canceled by Windows/user; Clearvane skipped this item with no confirmed "
    "change.";

// A workspace of Node projects, each with a "dist" folder, and everything a run
// reports: progress, events and the one final outcome.
class RunFixture {
  public:
    RunFixture() : bin_(w_.tree().path("bin")) {}

    // Items come back in creation order, p0 first, so tests can use an index both to pick a victim
    // and to find its result.
    std::vector<CleanupItem> projects(std::size_t count) {
        std::vector<CleanupItem> items;
        for (std::size_t i = 0; i < count; ++i) {
            items.push_back(
                item_for(w_.node_project_with_dist("p" + std::to_string(i)), "generic_build"));
        }
        return items;
    }

    // Real shell notes over a scripted shell that moves into the holding bin.
    std::shared_ptr<RecycleTransfer> shell(
        std::function<ShellDeleteOutcome(const std::vector<fs::path>&)> script = {}) {
        // An empty std::function tests as false, so shell() without a script gets one that takes
        // every path and answers with success. The four answer fields are: the request was made,
        // an error text, an error code, and whether it was aborted.
        if (!script) {
            script = [this](const std::vector<fs::path>& paths) {
                for (const auto& p : paths) bin_.take(p);
                return ShellDeleteOutcome{true, "", 0, false};
            };
        }
        // The script is copied into the callback and so outlives this call, but the fixture is
        // held by plain pointer and has to outlive the transfer.
        return std::make_shared<WindowsShellTransfer>(
            [this, script](const std::vector<fs::path>& paths) {
                // The size is recorded before the script runs, so refused and aborted requests
                // count too. A 1 stands for a single move and a larger number for a batch.
                requests.push_back(paths.size());
                return script(paths);
            });
    }

    // Moves made this way are not added to requests, so only runs over shell() can be checked by
    // request size.
    std::shared_ptr<RecycleTransfer> trash() {
        return std::make_shared<TrashTransfer>(
            [this](const fs::path& p, const std::optional<fs::path>&) {
                bin_.take(p);
                return TrashOutcome{true, ""};
            });
    }

    // Performs one run and returns the outcome handed to the done hook. The hooks hold references
    // to locals of this function, so the worker has to make its last hook call before it returns.
    CleanupRunOutcome run(const std::vector<CleanupItem>& items,
                          std::shared_ptr<RecycleTransfer> transfer,
                          std::function<void(const ProgressStep&)> on_progress = {}) {
        int done_calls = 0;
        CleanupRunOutcome outcome;
        CleanupWorkerHooks hooks;
        hooks.progress = [&](std::uint64_t c, std::uint64_t t, const std::string& d,
                             const std::string& s) {
            // The step is stored before the callback sees it, so a callback that throws still
            // leaves its step on record. The exception then passes out of the hook into the
            // worker.
            steps.push_back({c, t, d, s});
            if (on_progress) on_progress(steps.back());
        };
        hooks.log_event = [&](EventKind type, const nlohmann::ordered_json& payload) {
            events.push_back({event_kind_text(type), payload});
        };
        hooks.done = [&](CleanupRunOutcome o) {
            ++done_calls;
            outcome = std::move(o);
        };
        run_cleanup_worker(items, w_.root(), std::move(transfer), hooks);
        // Checked for every run, including one that ends in an unexpected error: the outcome is
        // delivered exactly once. With no call at all, the caller would be looking at a default
        // outcome.
        EXPECT_EQ(done_calls, 1);
        return outcome;
    }

    // Matches the whole stage text and keeps the order of arrival, so front() and back() of the
    // result are the first and last step of that stage.
    std::vector<ProgressStep> steps_with_stage(const std::string& stage) const {
        std::vector<ProgressStep> out;
        for (const auto& s : steps) {
            if (s.stage == stage) out.push_back(s);
        }
        return out;
    }

    // The parent folder must already exist, since ofstream creates only the file. The tests use
    // this to make a package.json or .env appear inside a target that was fine when its item was
    // recorded.
    void tree_file(const std::string& path_text) {
        std::ofstream(path_from_text(path_text)) << "{}";
    }

    // Makes a path vanish by means other than the transfer. It renames instead of using the
    // holding bin, and the counter gives each one a fresh name: moved-away-1, then moved-away-2. A
    // second call for the same path would throw, because the source is gone.
    void take_away(const std::string& path_text) {
        fs::rename(path_from_text(path_text),
                   w_.tree().path("moved-away-" + std::to_string(++away_)));
    }

    // Must stay declared before bin_: members are initialised in declaration order, and the
    // constructor builds bin_ from a path that w_ supplies.
    CleanupWorkspace w_;
    HoldingBin bin_;
    std::vector<std::size_t> requests;
    std::vector<ProgressStep> steps;
    std::vector<LoggedEvent> events;
    int away_ = 0;
};

// The status is derived from the whole result instead of being read from a field, so tests compare
// the same words the program would show.
std::string status_of(const CleanupResult& result) {
    return cleanup_status_text(cleanup_status_for_result(result));
}

std::size_t count_status(const std::vector<CleanupResult>& results, const std::string& status) {
    std::size_t n = 0;
    for (const auto& r : results) n += status_of(r) == status ? 1 : 0;
    return n;
}

// All items are revalidated before the first one moves, so three items give six steps: indexes 0
// to 2 belong to stage 1 and 3 to 5 to stage 2, each stage counting from 1 again.
TEST(CleanupRunTest, DetailedRunRevalidatesThenMovesEachItemWithProgressFirst) {
    RunFixture f;
    const auto items = f.projects(3);
    const CleanupRunOutcome out = f.run(items, f.trash());
    EXPECT_EQ(out.unexpected_error, "");
    ASSERT_EQ(out.results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.results[i].item.path, items[i].path);
        EXPECT_TRUE(out.results[i].ok);
        EXPECT_EQ(status_of(out.results[i]), "moved");
        EXPECT_EQ(out.results[i].cleanup_mode, CleanupMode::detailed);
        EXPECT_EQ(out.results[i].note, "Moved to Trash.");
        EXPECT_FALSE(fs::exists(path_from_text(items[i].path)));
    }
    ASSERT_EQ(f.steps.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.steps[i].current, i + 1);
        EXPECT_EQ(f.steps[i].total, 3u);
        EXPECT_EQ(f.steps[i].detail, items[i].path);
        EXPECT_EQ(f.steps[i].stage, "Stage 1/2: revalidating approved target");
        EXPECT_EQ(f.steps[3 + i].current, i + 1);
        // The stage text follows the platform, whereas the note "Moved to Trash." comes from the
        // transfer, so on Windows the two differ within this one run.
        EXPECT_EQ(f.steps[3 + i].stage, std::string("Stage 2/2: moving target to ") +
                                            (is_windows() ? "Recycle Bin" : "Trash"));
    }
    EXPECT_TRUE(f.events.empty());
}

// Pins both limits of batching: 25 validated items are needed to batch at all, and a chunk holds
// at most 40. So 24 items give 24 single requests, 25 give one request, and 85 split into 40, 40
// and 5.
TEST(CleanupRunTest, BatchesFromTwentyFiveValidatedItemsWhenTheTransferCan) {
    const struct {
        std::size_t count;
        std::vector<std::size_t> requests;
        const char* mode;
    } cases[] = {
        {24, std::vector<std::size_t>(24, 1), "detailed"},
        {25, {25}, "batched"},
        {85, {40, 40, 5}, "batched"},
    };
    for (const auto& c : cases) {
        RunFixture f;
        const auto items = f.projects(c.count);
        const CleanupRunOutcome out = f.run(items, f.shell());
        EXPECT_EQ(f.requests, c.requests) << c.count;
        ASSERT_EQ(out.results.size(), c.count);
        for (const auto& r : out.results) {
            EXPECT_EQ(status_of(r), "moved");
            EXPECT_EQ(cleanup_mode_text(r.cleanup_mode), c.mode);
        }
        EXPECT_EQ(cleanup_mode_summary_for_results(out.results), c.mode);
    }
    // The Trash moves one by one however many items there are.
    RunFixture f;
    const CleanupRunOutcome out = f.run(f.projects(30), f.trash());
    EXPECT_EQ(count_status(out.results, "moved"), 30u);
    EXPECT_EQ(cleanup_mode_summary_for_results(out.results), "detailed");
}

// The current value counts targets already handled, not chunks: it starts at 0, reads 40 after the
// first chunk, still 40 when the second is announced, and 85 at the end.
TEST(CleanupRunTest, EightyFiveItemsAreAnnouncedAsThreeChunks) {
    RunFixture f;
    const auto items = f.projects(85);
    f.run(items, f.shell());
    const auto batch_steps = f.steps_with_stage("Stage 2/2: moving batch to Recycle Bin");
    ASSERT_EQ(batch_steps.size(), 6u);  // at each chunk start and after each full move
    EXPECT_EQ(batch_steps[0].detail, "Batch 1 of 3 (40 top-level target(s))");
    EXPECT_EQ(batch_steps[0].current, 0u);
    EXPECT_EQ(batch_steps[1].current, 40u);
    EXPECT_EQ(batch_steps[2].detail, "Batch 2 of 3 (40 top-level target(s))");
    EXPECT_EQ(batch_steps[2].current, 40u);
    EXPECT_EQ(batch_steps[4].detail, "Batch 3 of 3 (5 top-level target(s))");
    EXPECT_EQ(batch_steps[5].current, 85u);
    for (const auto& s : batch_steps) EXPECT_EQ(s.total, 85u);
}

// The batching limit is applied to the items that pass validation, not to those approved. Here 30
// minus 6 blocked leaves 24, one short of 25, so the run goes one by one even though the shell can
// batch.
TEST(CleanupRunTest, ThirtyApprovedSixBlockedMovesTheRestOneByOneAfterTheBlocked) {
    RunFixture f;
    const auto items = f.projects(30);
    std::set<std::string> blocked;
    for (std::size_t i : {1u, 5u, 9u, 13u, 20u, 29u}) {
        f.take_away(items[i].path);
        blocked.insert(items[i].path);
    }
    const CleanupRunOutcome out = f.run(items, f.shell());
    ASSERT_EQ(out.results.size(), 30u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(status_of(out.results[i]), "blocked");
        EXPECT_EQ(out.results[i].cleanup_mode, CleanupMode::validation_blocked);
        EXPECT_EQ(out.results[i].note, "Path no longer exists.");
        // The blocked results are checked by membership, so this test leaves their order among
        // themselves open and fixes only that they come before the moved ones.
        EXPECT_EQ(blocked.count(out.results[i].item.path), 1u);
    }
    for (std::size_t i = 6; i < 30; ++i) {
        EXPECT_EQ(status_of(out.results[i]), "moved");
        EXPECT_EQ(out.results[i].cleanup_mode, CleanupMode::detailed);
    }
    EXPECT_EQ(f.requests, std::vector<std::size_t>(24, 1));
    const auto moving = f.steps_with_stage(std::string("Stage 2/2: moving target to ") +
                                           (is_windows() ? "Recycle Bin" : "Trash"));
    ASSERT_EQ(moving.size(), 24u);
    EXPECT_EQ(moving.back().current, 24u);
    // The total of stage 2 is the number of items still to be moved, so the blocked ones do not
    // keep the progress from reaching its end.
    EXPECT_EQ(moving.back().total, 24u);
    // The preview planned batches only where the shell batches.
    EXPECT_EQ(cleanup_preview_event_payload(items)["planned_cleanup_mode"],
              is_windows() ? "batched" : "detailed");
}

// After an aborted batch the disk decides what happened to each target. The ten that are gone
// count as moved by the batch, and the 30 still present are each asked for again, so one refusal
// costs only its own item.
TEST(CleanupRunTest, BatchThatMovedTenOfFortyThenAbortedFallsBackOneByOne) {
    RunFixture f;
    const auto items = f.projects(40);
    const fs::path declined = path_from_text(items[15].path);
    auto transfer = f.shell([&](const std::vector<fs::path>& paths) {
        // The same script serves both phases: a request with several paths is the batch, and one
        // with a single path is a fallback move.
        if (paths.size() > 1) {
            for (std::size_t i = 0; i < 10; ++i) f.bin_.take(paths[i]);
            // Error code 0 together with the abort flag set: the request ran without an error, yet
            // was stopped part of the way through.
            return ShellDeleteOutcome{true, "", 0, true};
        }
        if (paths[0] == declined) return ShellDeleteOutcome{true, "", 0, true};  // "No" again
        f.bin_.take(paths[0]);
        return ShellDeleteOutcome{true, "", 0, false};
    });
    const CleanupRunOutcome out = f.run(items, transfer);
    ASSERT_EQ(out.results.size(), 40u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(status_of(out.results[i]), "moved");
        EXPECT_EQ(out.results[i].cleanup_mode, CleanupMode::batch_fallback);
        EXPECT_EQ(
            out.results[i].note,
            "Source path is gone after batch attempt. Original batch result: " + BATCH_ABORT_NOTE);
    }
    for (std::size_t i = 10; i < 40; ++i) {
        const CleanupResult& r = out.results[i];
        EXPECT_EQ(r.cleanup_mode, CleanupMode::batch_fallback);
        if (r.item.path == items[15].path) {
            EXPECT_EQ(status_of(r), "skipped");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.note, "Skipped. " + SINGLE_ABORT_NOTE);
        } else {
            EXPECT_EQ(status_of(r), "moved");
            EXPECT_EQ(r.note, "Moved to Recycle Bin.");
        }
    }
    // Looks for a file inside the folder, so a skipped target is shown to have kept its contents
    // and not merely its name.
    EXPECT_TRUE(fs::exists(declined / "main.js"));
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].type, "cleanup_batch_fallback");
    // Comparing dumps fixes the key order as well as the values. The retry count is the 40 targets
    // of the chunk minus the 10 that the batch took.
    EXPECT_EQ(f.events[0].payload.dump(), nlohmann::ordered_json({{"chunk_index", 1},
                                                                  {"chunk_size", 40},
                                                                  {"retry_count", 30},
                                                                  {"note", BATCH_ABORT_NOTE}})
                                              .dump());
    const auto fallback = f.steps_with_stage("Stage 2/2: batch fallback moving one target");
    ASSERT_EQ(fallback.size(), 30u);
    // Fallback progress continues from the targets already settled: 10 were gone after the batch,
    // so the first retry is announced as 11 and the last as 40.
    EXPECT_EQ(fallback.front().current, 11u);
    EXPECT_EQ(fallback.back().current, 40u);
    EXPECT_EQ(f.steps_with_stage("Stage 2/2: batch fallback complete").back().current, 40u);
}

// A path can vanish at three points after stage 1: before a single move, before a chunk is tested,
// and between that test and the request. In each case the item must end as "failed", since no move
// of it was confirmed.
TEST(CleanupRunTest, PathsVanishingBetweenValidationAndMove) {
    // Detailed: the second item goes away while its move is announced.
    {
        RunFixture f;
        const auto items = f.projects(3);
        const CleanupRunOutcome out = f.run(items, f.trash(), [&](const ProgressStep& s) {
            // The step is reported before the move is attempted, so renaming the folder here makes
            // it disappear after validation but ahead of its own request.
            if (s.stage == STAGE_MOVE_TARGET && s.current == 2) f.take_away(items[1].path);
        });
        ASSERT_EQ(out.results.size(), 3u);
        EXPECT_EQ(status_of(out.results[1]), "failed");
        EXPECT_FALSE(out.results[1].ok);
        EXPECT_EQ(out.results[1].note,
                  "Path no longer exists before the move was attempted; no Clearvane move was "
                  "confirmed.");
        EXPECT_EQ(count_status(out.results, "moved"), 2u);
    }
    // Batched: one item is gone when its chunk comes up.
    {
        RunFixture f;
        const auto items = f.projects(26);
        const CleanupRunOutcome out = f.run(items, f.shell(), [&](const ProgressStep& s) {
            // Testing for current 0 makes this fire only when the chunk is announced. The stage is
            // reported again after the move, and a second take_away of the same path would throw.
            if (s.stage == STAGE_MOVE_BATCH && s.current == 0) f.take_away(items[3].path);
        });
        // All 26 items passed stage 1, which is enough to batch. The vanished one is left out when
        // the chunk is put together, so the one request carries 25 paths.
        EXPECT_EQ(f.requests, std::vector<std::size_t>{25});
        ASSERT_EQ(out.results.size(), 26u);
        // A target dropped before the request gets its result ahead of those the batch moves, so
        // the item from index 3 is found at index 0.
        EXPECT_EQ(out.results[0].item.path, items[3].path);
        EXPECT_EQ(status_of(out.results[0]), "failed");
        EXPECT_EQ(out.results[0].cleanup_mode, CleanupMode::batch_fallback);
        EXPECT_EQ(
            out.results[0].note,
            "Path no longer exists before the batch move was attempted; no Clearvane move was "
            "confirmed.");
        EXPECT_EQ(count_status(out.results, "moved"), 25u);
    }
    // Batched: one item goes between the chunk's existence test and the request, so
    // the request stops before moving anything and the chunk goes one by one.
    {
        RunFixture f;
        const auto items = f.projects(26);
        auto shell = f.shell();
        // Wraps the real shell transfer and runs a callback just before the batch is passed on.
        // This reaches a moment that no progress step marks: after the worker has tested the chunk
        // and before the transfer tests the paths itself.
        struct Vanishing : RecycleTransfer {
            std::shared_ptr<RecycleTransfer> inner;
            std::function<void()> before_batch;
            bool batches() const override { return true; }
            MoveOutcome move_one(const fs::path& p, const std::optional<fs::path>& root) override {
                return inner->move_one(p, root);
            }
            MoveOutcome move_batch(const std::vector<fs::path>& paths,
                                   const std::optional<fs::path>& root) override {
                before_batch();
                return inner->move_batch(paths, root);
            }
        };
        auto vanishing = std::make_shared<Vanishing>();
        vanishing->inner = shell;
        vanishing->before_batch = [&] { f.take_away(items[7].path); };
        const CleanupRunOutcome out = f.run(items, vanishing);
        // The vanished item causes no request in the fallback either, so 26 items leave 25 single
        // requests.
        EXPECT_EQ(f.requests, std::vector<std::size_t>(25, 1));  // no batched request was made
        ASSERT_EQ(f.events.size(), 1u);
        // Nothing had moved when the batch was given up, so the whole chunk of 26 is retried, the
        // vanished item included.
        EXPECT_EQ(f.events[0].payload["retry_count"], 26);
        EXPECT_EQ(f.events[0].payload["note"],
                  "PRE_BATCH_MISSING: path no longer exists before batch move: " + items[7].path);
        ASSERT_EQ(out.results.size(), 26u);
        // Because the whole chunk goes through the fallback in order, the result keeps the item's
        // own index here, unlike in the case before.
        EXPECT_EQ(status_of(out.results[7]), "failed");
        EXPECT_EQ(out.results[7].note,
                  "Path no longer exists before the move was attempted; no Clearvane move was "
                  "confirmed.");
        EXPECT_EQ(count_status(out.results, "moved"), 25u);
        for (const auto& r : out.results) EXPECT_EQ(r.cleanup_mode, CleanupMode::batch_fallback);
    }
}

// Passing stage 1 is not enough: the gate is applied again just before each request, so a change
// made while other items are moving still stops the move.
TEST(CleanupRunTest, EveryMoveIsRevalidatedRightBeforeItsRequest) {
    // Detailed: a project marker appears in the second item while the first one moves.
    {
        RunFixture f;
        const auto items = f.projects(3);
        const CleanupRunOutcome out = f.run(items, f.trash(), [&](const ProgressStep& s) {
            // The marker is written when the first move is announced. By then the second item has
            // passed stage 1, so only the later check can refuse it.
            if (s.stage == STAGE_MOVE_TARGET && s.current == 1) {
                f.tree_file(items[1].path + "/package.json");
            }
        });
        ASSERT_EQ(out.results.size(), 3u);
        EXPECT_EQ(status_of(out.results[1]), "blocked");
        EXPECT_EQ(out.results[1].note,
                  "Refused: target itself now looks like a project/repository root.");
        EXPECT_TRUE(fs::exists(path_from_text(items[1].path)));
        EXPECT_EQ(count_status(out.results, "moved"), 2u);
        // The run's stages stay as they were: one revalidation step per item.
        EXPECT_EQ(f.steps_with_stage(STAGE_REVALIDATE).size(), 3u);
    }
    // Batched: a .env file appears in one target after stage 1; it stays out of the request.
    {
        RunFixture f;
        const auto items = f.projects(26);
        const CleanupRunOutcome out = f.run(items, f.shell(), [&](const ProgressStep& s) {
            if (s.stage == STAGE_MOVE_BATCH && s.current == 0) {
                f.tree_file(items[5].path + "/.env");
            }
        });
        // The refused target is removed from the chunk and does not stop it: 26 items minus 1
        // leaves a single request of 25.
        EXPECT_EQ(f.requests, std::vector<std::size_t>{25});
        ASSERT_EQ(out.results.size(), 26u);
        EXPECT_EQ(out.results[0].item.path, items[5].path);
        EXPECT_EQ(status_of(out.results[0]), "blocked");
        // The gate's own note, whichever of its tests refused first.
        EXPECT_EQ(out.results[0].note, validate_cleanup_candidate(items[5], f.w_.root()).note);
        EXPECT_EQ(out.results[0].note.rfind("Refused: ", 0), 0u);
        EXPECT_TRUE(fs::exists(path_from_text(items[5].path)));
        EXPECT_EQ(count_status(out.results, "moved"), 25u);
    }
}

// Counterpart of the error-code test further down. A missing path is credited to the batch only if
// the batch request was really made; here it was not, so the missing item is "failed" and not
// "moved".
TEST(CleanupRunTest, ABatchRequestNeverMadeMovedNothing) {
    // The shell cannot be loaded for the batch; meanwhile one target went away by other
    // means. Nothing moved it, so it is "failed", and the rest go one by one.
    RunFixture f;
    const auto items = f.projects(25);
    auto transfer = f.shell([&](const std::vector<fs::path>& paths) {
        if (paths.size() > 1) {
            f.take_away(items[4].path);
            // The leading false says that the request was never made, which is different from a
            // request that was made and returned an error code.
            return ShellDeleteOutcome{false, "shell32.dll could not be loaded", 0, false};
        }
        f.bin_.take(paths[0]);
        return ShellDeleteOutcome{true, "", 0, false};
    });
    const CleanupRunOutcome out = f.run(items, transfer);
    ASSERT_EQ(out.results.size(), 25u);
    EXPECT_EQ(status_of(out.results[4]), "failed");
    EXPECT_FALSE(out.results[4].ok);
    EXPECT_EQ(out.results[4].note,
              "Path no longer exists before the move was attempted; no Clearvane move was "
              "confirmed.");
    EXPECT_EQ(count_status(out.results, "moved"), 24u);
    ASSERT_EQ(f.events.size(), 1u);
    // All 25 are retried, including the one already gone, because a request that was never made
    // cannot have moved any of them.
    EXPECT_EQ(f.events[0].payload["retry_count"], 25);
}

// The note contains both "abort" and "cancel" as parts of a path, while the answer field says
// failed. The status must come from the answer, so that a folder name cannot turn a failure into a
// skip.
TEST(CleanupRunTest, SkipFollowsTheShellsAnswerNotWordsInTheNote) {
    // A refusal whose note quotes a sample path such as node_modules/abort-controller.
    struct Refusing : RecycleTransfer {
        bool batches() const override { return false; }
        MoveOutcome move_one(const fs::path&, const std::optional<fs::path>&) override {
            MoveOutcome refused;
            refused.note =
                "Refused: Windows long-path safety block. Longest path: "
                "C:\\w\\node_modules\\abort-controller\\dist\\cancel.js";
            refused.answer = MoveAnswer::failed;
            return refused;
        }
        MoveOutcome move_batch(const std::vector<fs::path>&,
                               const std::optional<fs::path>&) override {
            return {};
        }
    };
    RunFixture f;
    const auto items = f.projects(1);
    const CleanupRunOutcome out = f.run(items, std::make_shared<Refusing>());
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(status_of(out.results[0]), "failed");
    EXPECT_EQ(out.results[0].note.rfind("Refused: Windows long-path safety block.", 0), 0u);
}

// The batch request was made and returned code 5, so it may have taken targets even though it
// reported an error. A target found missing during the fallback is therefore counted as moved by
// the batch.
TEST(CleanupRunTest, FailedBatchWithErrorCodeRetriesAndCountsVanishedAsTakenByTheBatch) {
    RunFixture f;
    const auto items = f.projects(25);
    auto transfer = f.shell([&](const std::vector<fs::path>& paths) {
        if (paths.size() > 1) return ShellDeleteOutcome{true, "", 5, false};
        if (paths[0] == path_from_text(items[2].path))
            return ShellDeleteOutcome{true, "", 5, false};
        f.bin_.take(paths[0]);
        return ShellDeleteOutcome{true, "", 0, false};
    });
    const CleanupRunOutcome out = f.run(items, transfer, [&](const ProgressStep& s) {
        // In this stage the detail is the target's path, so the folder is taken away exactly when
        // its own retry is announced, after the worker has counted it among the 25 to retry.
        if (s.stage == STAGE_FALLBACK_ONE && s.detail == items[4].path) f.take_away(items[4].path);
    });
    ASSERT_EQ(out.results.size(), 25u);
    // Code 5 on a single move means "failed" and not "skipped", as this answer is neither a cancel
    // nor an abort.
    EXPECT_EQ(status_of(out.results[2]), "failed");
    EXPECT_EQ(out.results[2].note,
              "Recycle Bin API returned error code 5; no change was confirmed by Clearvane.");
    EXPECT_TRUE(fs::exists(path_from_text(items[2].path)));
    EXPECT_EQ(status_of(out.results[4]), "moved");
    EXPECT_EQ(
        out.results[4].note,
        "Source path is already gone; likely moved by a preceding batch Recycle Bin request.");
    EXPECT_EQ(count_status(out.results, "moved"), 24u);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].payload["retry_count"], 25);
    EXPECT_EQ(f.events[0].payload["note"],
              "Batched Recycle Bin API returned error code 5; Clearvane will try safe fallback for "
              "this chunk.");
}

// Combines the shell's answer with a look at the disk, one item per combination. Four items stay
// below the batching limit, so every request holds one path and the script can decide by paths[0].
TEST(CleanupRunTest, SingleMoveOutcomesAreClassifiedByWhatIsOnDisk) {
    RunFixture f;
    const auto items = f.projects(4);
    const fs::path declined = path_from_text(items[0].path);
    const fs::path aborted_but_gone = path_from_text(items[1].path);
    const fs::path lying = path_from_text(items[2].path);
    auto transfer = f.shell([&](const std::vector<fs::path>& paths) {
        const fs::path& p = paths[0];
        // Code 1223 leads to "skipped" although the abort flag is false, whereas code 5 in the
        // test above leads to "failed".
        if (p == declined) return ShellDeleteOutcome{true, "", 1223, false};
        if (p == aborted_but_gone) {
            f.bin_.take(p);
            // The abort flag is set, but the folder has already gone to the bin. What is on disk
            // wins, so the item is "moved" and its note keeps the abort message.
            return ShellDeleteOutcome{true, "", 0, true};
        }
        if (p == lying) return ShellDeleteOutcome{true, "", 0, false};
        f.bin_.take(p);
        return ShellDeleteOutcome{true, "", 0, false};
    });
    const CleanupRunOutcome out = f.run(items, transfer);
    ASSERT_EQ(out.results.size(), 4u);
    EXPECT_EQ(status_of(out.results[0]), "skipped");
    EXPECT_EQ(out.results[0].note,
              "Skipped. Recycle Bin API returned error code 1223; no change was confirmed by "
              "Clearvane.");
    EXPECT_EQ(status_of(out.results[1]), "moved");
    EXPECT_TRUE(out.results[1].ok);
    EXPECT_EQ(out.results[1].note,
              "Source path is gone after a Windows cancel/abort response. " + SINGLE_ABORT_NOTE);
    // Reported as done, yet still in place: never counted as moved.
    EXPECT_EQ(status_of(out.results[2]), "failed");
    EXPECT_FALSE(out.results[2].ok);
    // The shell's own success note is kept behind the prefix, so the note shows both what was
    // reported and what was found on disk.
    EXPECT_EQ(out.results[2].note, NOTE_STILL_IN_PLACE_PREFIX + "Moved to Recycle Bin.");
    EXPECT_EQ(status_of(out.results[3]), "moved");
}

TEST(CleanupRunTest, EveryItemBlockedAttemptsNoMove) {
    RunFixture f;
    const auto items = f.projects(3);
    // The markers are written after the items were recorded and before the run starts, so stage 1
    // already refuses every item and stage 2 has nothing to do.
    for (const auto& item : items) f.tree_file(item.path + "/package.json");
    const CleanupRunOutcome out = f.run(items, f.shell());
    EXPECT_TRUE(f.requests.empty());
    ASSERT_EQ(out.results.size(), 3u);
    for (const auto& r : out.results) {
        EXPECT_EQ(status_of(r), "blocked");
        EXPECT_EQ(r.note, "Refused: target itself now looks like a project/repository root.");
        EXPECT_TRUE(fs::exists(path_from_text(r.item.path)));
    }
    EXPECT_EQ(cleanup_mode_summary_for_results(out.results), "validation only");
    EXPECT_TRUE(f.steps_with_stage(STAGE_MOVE_TARGET).empty());
}

TEST(CleanupRunTest, MissingTrashFacilityFailsEveryItemAndMovesNothing) {
    RunFixture f;
    const auto items = f.projects(2);
    // With a null mover there is no trash call to make, so each item fails with the fixed note and
    // its folder stays where it was.
    const CleanupRunOutcome out = f.run(items, std::make_shared<TrashTransfer>(nullptr));
    ASSERT_EQ(out.results.size(), 2u);
    for (const auto& r : out.results) {
        EXPECT_EQ(status_of(r), "failed");
        EXPECT_EQ(r.note, TRASH_UNAVAILABLE_NOTE);
        EXPECT_TRUE(fs::exists(path_from_text(r.item.path)));
    }
}

// Results gathered before the error are kept. The missing fourth item is blocked in stage 1, the
// first is moved, and the second move throws; the second and third items get no result, which
// leaves two in all.
TEST(CleanupRunTest, UnexpectedErrorEndsTheRunWithTheResultsSoFar) {
    RunFixture f;
    auto items = f.projects(4);
    f.take_away(items[3].path);
    struct Exploding : RecycleTransfer {
        // Set after construction and before the run, because make_shared builds the object without
        // it and move_one uses it at once.
        RunFixture* f;
        int calls = 0;
        bool batches() const override { return false; }
        MoveOutcome move_one(const fs::path& p, const std::optional<fs::path>&) override {
            // Throws before touching the path, so the second folder must still be in place
            // afterwards.
            if (++calls == 2) throw std::runtime_error("transfer exploded");
            f->bin_.take(p);
            MoveOutcome moved;
            moved.ok = true;
            moved.note = "Moved to Trash.";
            moved.answer = MoveAnswer::moved;
            return moved;
        }
        MoveOutcome move_batch(const std::vector<fs::path>&,
                               const std::optional<fs::path>&) override {
            return {};
        }
    };
    auto transfer = std::make_shared<Exploding>();
    transfer->f = &f;
    // A progress display that fails must not matter either.
    const CleanupRunOutcome out = f.run(items, transfer, [](const ProgressStep& s) {
        // Thrown at the first step of each stage. Had it ended the run, unexpected_error would
        // read "display gone" and not the transfer's message.
        if (s.current == 1) throw std::runtime_error("display gone");
    });
    EXPECT_EQ(out.unexpected_error, "transfer exploded");
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(status_of(out.results[0]), "blocked");
    EXPECT_EQ(status_of(out.results[1]), "moved");
    EXPECT_TRUE(fs::exists(path_from_text(items[1].path)));
}

}  // namespace
}  // namespace clearvane::testing
