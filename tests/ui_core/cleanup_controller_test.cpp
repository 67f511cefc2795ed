// The cleanup controller and the preview's state need no widgets: these tests run with a
// QCoreApplication only.
#include "ui_core/cleanup_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "support/cleanup_test_support.hpp"
#include "support/qt_wait.hpp"
#include "support/scoped_home.hpp"
#include "support/under_wine.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;
using ui::CleanupController;
using ui::CleanupPreviewSession;

// Reduces items to their paths in the same order, so one comparison checks both which items were
// approved and their sequence.
std::vector<std::string> paths_of(const std::vector<CleanupItem>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items) paths.push_back(item.path);
    return paths;
}

// Gives each test its own temporary tree with a home folder inside. tree_ is declared first
// because home_ is built from a path in it; destruction runs in reverse, so home_ goes before the
// tree does.
class PreviewSessionTest : public ::testing::Test {
  protected:
    PreviewSessionTest() : home_(tree_.dir("home")) {}
    TempTree tree_;
    ScopedHome home_;
};

// The preview has to judge the disk as it is now, not as the scan saw it. Three folders are
// changed in three ways after their items were made, and each must come out blocked with its own
// reason.
TEST_F(PreviewSessionTest, CandidatesChangedAfterTheScanAreBlockedAndStayUnchecked) {
    if (running_under_wine()) GTEST_SKIP() << WINE_MAKES_NO_LINKS;
    std::vector<CleanupItem> items = {dist_item(tree_, "linked"), dist_item(tree_, "now_file"),
                                      dist_item(tree_, "now_project")};
    // After the scan: a link in place of one folder, a file in place of another, and a
    // project marker inside the third.
    fs::remove_all(tree_.path("linked/dist"));
    // Gives the link an existing folder to point to, so the refusal is about the link and not
    // about a missing target.
    tree_.dir("elsewhere/keep");
    tree_.symlink(path_to_text(tree_.path("elsewhere")), "linked/dist");
    fs::remove_all(tree_.path("now_file/dist"));
    tree_.file_with("now_file/dist", "text");
    tree_.file_with("now_project/dist/package.json", "{}");

    // The disk changes have to come before the session is made, as its rows are expected to carry
    // the verdicts right away.
    CleanupPreviewSession preview(items, tree_.root());
    for (std::size_t i = 0; i < preview.size(); ++i) {
        EXPECT_FALSE(preview.rows()[i].valid) << i;
        EXPECT_EQ(preview.safety_text(i), "Blocked");
        EXPECT_FALSE(preview.rows()[i].item.selected);
    }
    EXPECT_EQ(preview.rows()[0].note, "Refused: target is now a symlink or junction.");
    EXPECT_EQ(preview.rows()[1].note,
              "Refused: target was scanned as a folder but is no longer a folder.");
    EXPECT_EQ(preview.rows()[2].note,
              "Refused: target itself now looks like a project/repository root.");
    // Blocked items add neither to the count nor to the bytes. The three escaped bytes are the
    // UTF-8 form of the bullet character.
    EXPECT_EQ(preview.summary_text(),
              "Dry-run result: 0 checked item(s), 0 B selected \xE2\x80\xA2 3 blocked by safety "
              "checks");

    // toggle() returns the message to show when it refuses; after a successful change it returns
    // an empty string, as the next test expects.
    EXPECT_EQ(preview.toggle(0),
              "This item is blocked and cannot be selected:\n\nRefused: target is now a symlink "
              "or junction.");
    // Selecting everything must pass over blocked rows, or it would undo the refusal that toggle()
    // just gave.
    preview.select_all_valid();
    EXPECT_FALSE(preview.rows()[0].item.selected);
    EXPECT_TRUE(preview.approved_items().empty());
    EXPECT_EQ(preview.detail_text(1).substr(0, 9), "Blocked: ");

    // Cancel gives even the blocked items their marks back.
    preview.restore_selection();
    for (const auto& row : preview.rows()) EXPECT_TRUE(row.item.selected);
}

TEST_F(PreviewSessionTest, UncheckedRowsAreLeftOutOfTheApprovalInOrder) {
    std::vector<CleanupItem> items;
    for (const char* name : {"a", "b", "c", "d", "e"}) items.push_back(dist_item(tree_, name));
    CleanupPreviewSession preview(items, tree_.root());
    EXPECT_EQ(preview.toggle(1), "");
    EXPECT_EQ(preview.toggle(3), "");
    // With rows 1 and 3 switched off, a, c and e remain in their input order. Each dist_item
    // counts 15 bytes, which makes the 45 B in the summary.
    EXPECT_EQ(paths_of(preview.approved_items()),
              (std::vector<std::string>{items[0].path, items[2].path, items[4].path}));
    // The first 40 characters end right after the size, so the rest of the line is not tested
    // here.
    EXPECT_EQ(preview.summary_text().substr(0, 40), "Dry-run result: 3 checked item(s), 45 B ");

    preview.deselect_all();
    EXPECT_TRUE(preview.approved_items().empty());
    preview.select_all_valid();
    EXPECT_EQ(preview.approved_items().size(), 5u);
    // restore_selection() brings back the marks the items came with. All five came selected, so
    // five return even after everything was cleared.
    preview.deselect_all();
    preview.restore_selection();
    EXPECT_EQ(preview.approved_items().size(), 5u);
}

// A long path is a warning and not a block: the row gets its own safety text but still counts as
// approved.
TEST_F(PreviewSessionTest, LongPathRowIsApprovableAndExplained) {
    CleanupItem item = dist_item(tree_, "deep");
    // The fields are set by hand, so no deep folder is needed. 1234 has four digits, which also
    // tests the thousands separator in the detail text.
    item.long_path_warning = true;
    item.long_path_note = "Longest path is near the Windows limit.";
    item.longest_path_chars = 1234;
    CleanupPreviewSession preview({item}, tree_.root());
    EXPECT_EQ(preview.safety_text(0), "Long path");
    EXPECT_EQ(preview.approved_items().size(), 1u);
    EXPECT_EQ(preview.detail_text(0),
              std::string("Ready to move to ") + (is_windows() ? "Recycle Bin" : "Trash") +
                  ": Validated.\n" + item.category +
                  " \xE2\x80\xA2 Review Needed \xE2\x80\xA2 Folder \xE2\x80\xA2 15 B\n"
                  "Path length: 1,234 chars \xE2\x80\xA2 Longest path is near the Windows "
                  "limit.\nPath: " +
                  item.path);
}

// One event as the controller logged it, with its kind already turned into text for easy
// comparison.
struct Logged {
    std::string type;
    nlohmann::ordered_json payload;
};

// Runs a real controller against a fake transfer and records its log events, progress steps and
// finish signals, so that tests can compare whole sequences after a run.
class ControllerTest : public ::testing::Test {
  protected:
    ControllerTest() : home_(tree_.dir("home")) {
        core_app();
        transfer_ = std::make_shared<FakeTransfer>(tree_.path("bin"));
        controller_.set_transfer(transfer_);
        // The lock is needed because tests read the event list through event_types() while a run
        // is still under way.
        controller_.set_event_logger([this](EventKind type, const nlohmann::ordered_json& payload) {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back({event_kind_text(type), payload});
        });
        // The lambdas have no context object, so Qt calls them directly in the emitting thread.
        // Each step is stored as one line such as "1/3 stage detail".
        QObject::connect(&controller_, &CleanupController::progress,
                         [this](quint64 current, quint64 total, QString detail, QString stage) {
                             steps_.push_back(std::to_string(current) + "/" +
                                              std::to_string(total) + " " + stage.toStdString() +
                                              " " + detail.toStdString());
                         });
        QObject::connect(&controller_, &CleanupController::finished,
                         [this](const CleanupFinishSummary& summary, const QString& error) {
                             summaries_.push_back(summary);
                             errors_.push_back(error);
                         });
    }
    // A test may stop early with the transfer still held, so it is released first and the run is
    // then awaited. The wait matters because the callbacks write to members declared after
    // controller_, which are destroyed before it.
    ~ControllerTest() override {
        transfer_->release();
        wait_until([this] { return !controller_.running(); });
    }

    // Copies the kinds under the lock, so the caller can compare them while more events may
    // arrive.
    std::vector<std::string> event_types() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> types;
        for (const auto& e : events_) types.push_back(e.type);
        return types;
    }

    TempTree tree_;
    ScopedHome home_;
    // Shared with the controller, so a test can set up, hold or inspect the transfer that a run is
    // using.
    std::shared_ptr<FakeTransfer> transfer_;
    CleanupController controller_;
    std::mutex mutex_;
    std::vector<Logged> events_;
    std::vector<std::string> steps_;
    std::vector<CleanupFinishSummary> summaries_;
    std::vector<QString> errors_;
};

// Follows three items to three outcomes: one moved, one skipped because the transfer declines it,
// one failed because it is refused. One item's trouble must not stop the others.
TEST_F(ControllerTest, ARunLogsTheApprovalMovesInTheBackgroundAndFinishesOnce) {
    const std::vector<CleanupItem> approved = {dist_item(tree_, "ok"), dist_item(tree_, "declined"),
                                               dist_item(tree_, "refused")};
    transfer_->decline = {"declined"};
    transfer_->refuse = {"refused"};
    // Holding the transfer before the start keeps the run from finishing, which gives the checks
    // below a fixed moment to look at.
    transfer_->hold();
    ASSERT_TRUE(controller_.start(approved, tree_.root()));
    EXPECT_TRUE(controller_.running());
    // Only the approval is logged until the worker is done, and a second start is refused.
    ASSERT_TRUE(wait_until([this] { return transfer_->someone_waiting(); }));
    EXPECT_EQ(event_types(), std::vector<std::string>{"cleanup_preview"});
    // The refused start must leave no trace, so the event count stays at 1.
    EXPECT_FALSE(controller_.start(approved, tree_.root()));
    EXPECT_EQ(event_types().size(), 1u);

    transfer_->release();
    ASSERT_TRUE(wait_until([this] { return !summaries_.empty(); }));
    EXPECT_FALSE(controller_.running());
    // Exactly one finish signal is expected, also after the second start was refused.
    ASSERT_EQ(summaries_.size(), 1u);
    EXPECT_EQ(errors_[0], QString());
    const CleanupFinishSummary& s = summaries_[0];
    EXPECT_EQ(s.moved_paths, std::vector<std::string>{approved[0].path});
    ASSERT_EQ(s.skipped.size(), 1u);
    EXPECT_EQ(s.skipped[0].note, "Skipped. " + FAKE_ABORT_NOTE);
    ASSERT_EQ(s.failed.size(), 1u);
    EXPECT_EQ(s.failed[0].note, FAKE_FAILURE_NOTE);
    EXPECT_FALSE(fs::exists(approved[0].path));
    EXPECT_TRUE(fs::exists(path_from_text(approved[1].path)));
    EXPECT_TRUE(fs::exists(path_from_text(s.manifest_json)));
    EXPECT_TRUE(fs::exists(path_from_text(s.manifest_csv)));

    // One item event per approved target, in approval order, stands between the approval and the
    // closing summary.
    EXPECT_EQ(event_types(), (std::vector<std::string>{"cleanup_preview", "cleanup_item",
                                                       "cleanup_item", "cleanup_item", "cleanup"}));
    const auto& preview = events_[0].payload;
    EXPECT_EQ(preview["selected_count"], 3);
    // Three items of 15 bytes each.
    EXPECT_EQ(preview["selected_bytes"], 45);
    EXPECT_EQ(preview["review_or_caution_count"], 3);  // "build" folders are "Review Needed"
    EXPECT_EQ(preview["recycle_warning"], "");
    EXPECT_EQ(preview["planned_cleanup_mode"], "detailed");
    EXPECT_EQ(preview["paths"][2], approved[2].path);
    EXPECT_EQ(preview["preview_items"][0]["action"], "preview_selected");
    EXPECT_EQ(events_[1].payload["path"], approved[0].path);
    EXPECT_EQ(events_[2].payload["action"], "skipped_no_change");
    EXPECT_EQ(events_[3].payload["action"], "failed_no_change");
    EXPECT_EQ(events_[4].payload["manifest_json"], s.manifest_json);

    EXPECT_EQ(steps_.front(), "1/3 Stage 1/2: revalidating approved target " + approved[0].path);
    EXPECT_EQ(steps_.back(), std::string("3/3 Stage 2/2: moving target to ") +
                                 (is_windows() ? "Recycle Bin" : "Trash") + " " + approved[2].path);
    // Three items pass through two stages, which makes six steps.
    EXPECT_EQ(steps_.size(), 6u);
}

// Approval is not the last check. The folder is replaced by a link after its item was made, and
// the run must block it instead of following the link to data outside.
TEST_F(ControllerTest, TheWorkerRevalidatesAndMovesNothingThatChangedAfterApproval) {
    if (running_under_wine()) GTEST_SKIP() << WINE_MAKES_NO_LINKS;
    const std::vector<CleanupItem> approved = {dist_item(tree_, "swapped")};
    fs::remove_all(tree_.path("swapped/dist"));
    tree_.file_with("precious/data.txt", "keep me");
    tree_.symlink(path_to_text(tree_.path("precious")), "swapped/dist");

    // The start itself succeeds; the refusal shows up later, as a blocked entry in the summary.
    ASSERT_TRUE(controller_.start(approved, tree_.root()));
    ASSERT_TRUE(wait_until([this] { return !summaries_.empty(); }));
    EXPECT_TRUE(transfer_->moved().empty());
    ASSERT_EQ(summaries_[0].blocked.size(), 1u);
    EXPECT_EQ(summaries_[0].blocked[0].note, "Refused: target is now a symlink or junction.");
    // The file behind the link must still be there with its content unchanged.
    EXPECT_EQ(read_file_bytes(tree_.path("precious/data.txt")), "keep me");
}

TEST_F(ControllerTest, AManifestThatCannotBeWrittenIsLoggedAndTheRunStillEnds) {
    // The body only throws, so the return type is spelled out; otherwise it would be deduced as
    // void.
    controller_.set_manifest_writer([](const std::vector<CleanupResult>&,
                                       const std::optional<fs::path>&) -> CleanupManifestPaths {
        throw std::runtime_error("disk full");
    });
    ASSERT_TRUE(controller_.start({dist_item(tree_, "p")}, tree_.root()));
    ASSERT_TRUE(wait_until([this] { return !summaries_.empty(); }));
    EXPECT_EQ(summaries_[0].manifest_json, "");
    EXPECT_EQ(summaries_[0].manifest_csv, "");
    // The manifest error is logged before the item events, and the closing cleanup event still
    // follows with empty manifest paths.
    EXPECT_EQ(event_types(), (std::vector<std::string>{"cleanup_preview", "manifest_error",
                                                       "cleanup_item", "cleanup"}));
    EXPECT_EQ(events_[1].payload["error"], "disk full");
    EXPECT_EQ(events_[3].payload["manifest_json"], "");
    EXPECT_FALSE(controller_.running());
}

// An empty approval is turned down before anything is logged, so not even a cleanup_preview event
// appears.
TEST_F(ControllerTest, NothingApprovedStartsNothing) {
    EXPECT_FALSE(controller_.start({}, tree_.root()));
    EXPECT_FALSE(controller_.running());
    EXPECT_TRUE(event_types().empty());
}

}  // namespace
}  // namespace clearvane::testing
