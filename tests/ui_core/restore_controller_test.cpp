// The restore window's state and the restore run, without widgets.
#include "ui_core/restore_controller.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "storage/activity_log.hpp"
#include "support/held_bin.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using ui::RestoreController;
using ui::RestoreSession;

// The size is stored only in the JSON record, so the byte total in a plan text has to be read from
// there. The note contains the path, which lets a test tell whose note is shown.
RestoreCandidate candidate(const std::string& path, RestoreState state, std::uint64_t size) {
    RestoreCandidate c;
    c.path = path;
    c.state = state;
    c.state_note = "note of " + path;
    c.record = nlohmann::ordered_json::object();
    c.record["path"] = path;
    c.record["size_bytes"] = size;
    return c;
}

TEST(RestoreSession, OnlyItemsInTheBinCanBeTickedAndThePlanSaysWhatHappens) {
    const std::string bin = recycle_bin_name();
    RestoreSession session({}, {candidate("/w/a", RestoreState::in_trash, 1024),
                                candidate("/w/b", RestoreState::restored, 7),
                                candidate("/w/c", RestoreState::in_trash, 2048),
                                candidate("/w/d", RestoreState::blocked, 9)});
    // Rows 0 and 2 are in the bin and start ticked; rows 1 and 3 are not.
    EXPECT_EQ(session.checked_count(), 2u) << "items in the bin start ticked";
    // set_checked returns whether the tick was accepted. A restored or blocked row refuses it and
    // stays as it was.
    EXPECT_FALSE(session.set_checked(1, true));
    EXPECT_FALSE(session.set_checked(3, true));
    EXPECT_FALSE(session.rows()[3].checked);
    EXPECT_EQ(session.approved_paths(), (std::vector<std::string>{"/w/a", "/w/c"}));
    // Only ticked rows count towards the size: 1024 + 2048 = 3072 bytes, or 3.00 KB. The 7 and 9
    // bytes of the other rows are left out, and those rows get a sentence each by their state.
    EXPECT_EQ(session.plan_text(),
              "Clearvane will move 2 ticked item(s), 3.00 KB, from the " + bin +
                  " back to their original paths, recreating missing folders only inside the "
                  "scanned folder. 1 item(s) are back at their original paths. 1 item(s) cannot "
                  "be restored now and stay as they are (see their state). Nothing is "
                  "overwritten and nothing is deleted.");

    // Unticking is accepted for an item in the bin, and the plan then mentions it as staying
    // there.
    EXPECT_TRUE(session.set_checked(0, false));
    EXPECT_EQ(session.approved_paths(), std::vector<std::string>{"/w/c"});
    EXPECT_NE(session.plan_text().find("1 unticked item(s) stay in the " + bin + "."),
              std::string::npos)
        << session.plan_text();

    session.deselect_all();
    EXPECT_EQ(session.checked_count(), 0u);
    // rfind with position 0 matches only at the very start, so this is a prefix test; the
    // sentences that follow are not pinned here.
    EXPECT_EQ(session.plan_text().rfind("No item is ticked: nothing will be restored.", 0), 0u);
    // Selecting all goes by state and not by row: rows 1 and 3 stay unticked.
    session.select_all_restorable();
    EXPECT_EQ(session.approved_paths(), (std::vector<std::string>{"/w/a", "/w/c"}));
    EXPECT_FALSE(session.rows()[1].checked);
}

TEST(RestoreSession, ARunWithNothingInTheBinSaysSoAndDetailsNameTheStoredPlace) {
    RestoreCandidate stored = candidate("/w/x", RestoreState::not_in_trash, 1);
    RestoreSession empty({}, {stored});
    // This opening differs from the one for "nothing ticked": here no item could be ticked at all,
    // so the text speaks of the run and not of the user's choice.
    EXPECT_EQ(empty.plan_text(), "No item of this run is in the " + recycle_bin_name() +
                                     " now: nothing can be restored. 1 item(s) cannot be "
                                     "restored now and stay as they are (see their state). "
                                     "Nothing is overwritten and nothing is deleted.");
    EXPECT_TRUE(empty.approved_paths().empty());

    stored.state = RestoreState::in_trash;
    // The entry has to be assigned before its stored path can be set through the arrow on the next
    // line.
    stored.entry = TrashEntry{};
    stored.entry->stored = "/t/files/x";
    RestoreSession one({}, {stored});
    // The details run in a fixed order: state with its note, original path, then the place inside
    // the bin taken from the entry.
    EXPECT_EQ(one.detail_text(0), restore_state_text(RestoreState::in_trash) +
                                      ": note of /w/x\nPath: /w/x\nIn the Trash as: " +
                                      fs::path("/t/files/x").string());
}

// A run of three moved folders below the tree's root, all of them in a held bin.
class RestoreControllerTest : public ::testing::Test {
  protected:
    // All hooks are installed before a test calls plan() or start(), so a run meets the fake bin,
    // logger and manifest writer from its first step.
    void SetUp() override {
        core_app();
        run_.scan_root = tree_.root().string();
        run_.run_id = "20260101_000000";
        for (const char* name : {"a", "b", "c"}) {
            const fs::path moved = tree_.root() / name / "node_modules";
            paths_.push_back(moved.string());
            // The folder is only listed in the bin and not created on disk. A test that later
            // finds it as a directory therefore knows that the restore put it there.
            bin_->entries.insert(moved.string());
            nlohmann::ordered_json record;
            record["path"] = moved.string();
            record["item_type"] = "folder";
            // Each record has 10 bytes, so restoring two of them must report 20.
            record["size_bytes"] = 10;
            run_.moved_records.push_back(record);
        }
        // Each location the controller asks for is a new HeldBin over the same shared state. This
        // is how a test's hold() and release() on bin_ reach the object used inside the run.
        controller_.set_location_factory(
            [state = bin_] { return std::make_unique<HeldBin>(state); });
        controller_.set_event_logger([this](EventKind kind, const nlohmann::ordered_json&) {
            events_.push_back(event_kind_text(kind));
        });
        controller_.set_manifest_writer(
            [this](const CleanupRunInfo&, const std::vector<RestoreResult>& results) {
                // Counted before the possible throw, so manifests_ is the number of attempts,
                // while manifest_rows_ is set only by a write that succeeds.
                ++manifests_;
                if (fail_manifest_) throw std::runtime_error("disk full");
                manifest_rows_ = results.size();
                return RestoreManifestPaths{tree_.root() / "r.json", tree_.root() / "r.csv"};
            });
        QObject::connect(&controller_, &RestoreController::progress,
                         [this](quint64 current, quint64 total, const QString&) {
                             progress_.emplace_back(current, total);
                         });
        QObject::connect(
            &controller_, &RestoreController::finished,
            [this](const RestoreFinishSummary& summary) { summaries_.push_back(summary); });
    }

    TempTree tree_;
    CleanupRunInfo run_;
    // Same order as the names, so index 0 is "a", 1 is "b" and 2 is "c".
    std::vector<std::string> paths_;
    // Shared, because the location factory and the bins it makes use this state as well as the
    // test.
    std::shared_ptr<HeldBin::State> bin_ = std::make_shared<HeldBin::State>();
    RestoreController controller_;
    std::vector<std::string> events_;
    int manifests_ = 0;
    bool fail_manifest_ = false;
    std::size_t manifest_rows_ = 0;
    std::vector<std::pair<quint64, quint64>> progress_;
    std::vector<RestoreFinishSummary> summaries_;
};

TEST_F(RestoreControllerTest, PlansThenPutsTheApprovedItemsBackInTheBackgroundAndFinishesOnce) {
    const auto planned = controller_.plan(run_);
    ASSERT_EQ(planned.size(), 3u);
    for (const auto& c : planned) EXPECT_TRUE(c.restorable()) << c.path << ": " << c.state_note;

    // An empty approval returns false and leaves the controller idle, so no finish signal is owed
    // for it.
    EXPECT_FALSE(controller_.start(run_, {})) << "nothing approved starts nothing";
    EXPECT_FALSE(controller_.running());

    // The bin is held before the start. Otherwise the background run could end before the checks
    // on running() and on the second start.
    bin_->hold();
    ASSERT_TRUE(controller_.start(run_, {paths_[0], paths_[2]}));
    EXPECT_TRUE(controller_.running());
    EXPECT_FALSE(controller_.start(run_, {paths_[1]})) << "one restore at a time";
    EXPECT_TRUE(summaries_.empty()) << "the put-back waits for the held bin";
    bin_->release();

    ASSERT_TRUE(wait_until([this] { return !summaries_.empty(); }));
    EXPECT_FALSE(controller_.running());
    EXPECT_TRUE(fs::is_directory(paths_[0]));
    EXPECT_FALSE(fs::exists(paths_[1])) << "an unapproved item stays in the bin";
    EXPECT_TRUE(fs::is_directory(paths_[2]));
    // Progress counts from 1, and its total is the number of approved items, 2, not the 3 of the
    // whole run.
    EXPECT_EQ(progress_, (std::vector<std::pair<quint64, quint64>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(manifests_, 1);
    EXPECT_EQ(manifest_rows_, 2u);
    // One event per restored item comes first, then one for the run. A manifest that was written
    // adds no event of its own.
    EXPECT_EQ(events_, (std::vector<std::string>{"restore_item", "restore_item", "restore"}));
    EXPECT_EQ(summaries_[0].counts.restored, 2u);
    EXPECT_EQ(summaries_[0].bytes_restored, 20u);
    EXPECT_EQ(summaries_[0].manifest_json, (tree_.root() / "r.json").string());

    // The condition is never true, so this call simply uses up its time limit while events are
    // handled, giving a second finished signal the chance to arrive.
    wait_until([] { return false; }, 100);
    EXPECT_EQ(summaries_.size(), 1u) << "finished comes once";
    // paths_[1] was not approved in the first run and is still in the bin, so it can be restored
    // now.
    EXPECT_TRUE(controller_.start(run_, {paths_[1]})) << "a new restore may start after the end";
    ASSERT_TRUE(wait_until([this] { return summaries_.size() == 2; }));
}

TEST_F(RestoreControllerTest, AManifestThatCannotBeWrittenIsLoggedAndTheRestoreStillEnds) {
    fail_manifest_ = true;
    ASSERT_TRUE(controller_.start(run_, {paths_[1]}));
    ASSERT_TRUE(wait_until([this] { return !summaries_.empty(); }));
    EXPECT_FALSE(controller_.running());
    EXPECT_TRUE(fs::is_directory(paths_[1]));
    // The writer's exception text reaches the summary and the JSON path stays empty, so the caller
    // can tell that the files came back but the manifest did not.
    EXPECT_EQ(summaries_[0].manifest_error, "disk full");
    EXPECT_TRUE(summaries_[0].manifest_json.empty());
    // The manifest error is logged ahead of the item events, so the manifest is attempted before
    // the items are logged. The failure replaces neither the item event nor the closing one.
    EXPECT_EQ(events_, (std::vector<std::string>{"manifest_error", "restore_item", "restore"}));
}

}  // namespace
}  // namespace clearvane::testing
