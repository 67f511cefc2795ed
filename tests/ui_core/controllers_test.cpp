/*
 * Checks settings, scan planning, delivery of worker messages, scan sessions and the closing
 * status text with fake scans and callbacks, without a window. Tests that use a worker call
 * core_app() first: the worker only queues handlers, and these run on the test's own thread while
 * wait_until or processEvents handles Qt events. That is why handlers can write to plain local
 * variables, while state a worker reads directly is atomic. A ScanSession is built on a
 * WorkerChannel's link, so its progress and finish callbacks arrive by the same queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "platform/path_text.hpp"
#include "scanner/scan_errors.hpp"
#include "support/qt_wait.hpp"
#include "support/scoped_home.hpp"
#include "support/temp_tree.hpp"
#include "ui_core/scan_session.hpp"
#include "ui_core/settings_store.hpp"
#include "ui_core/worker_channel.hpp"

namespace clearvane::ui {
namespace {

using clearvane::testing::core_app;
using clearvane::testing::wait_until;

// The callback copies the pointer, not the count, so the int passed in must outlive the store.
// With the default null pointer a save does nothing.
SettingsStore store_with(UserSettings settings, int* saves = nullptr) {
    return SettingsStore(std::move(settings), [saves](const UserSettings&) {
        if (saves != nullptr) ++*saves;
    });
}

TEST(SettingsStore, ModesBringTheirPresetsAndCustomKeepsTheSwitches) {
    SettingsStore store = store_with({});
    store.choose_scan_mode(ScanMode::recommended);
    EXPECT_EQ(store.settings().scan_mode, ScanMode::recommended);
    EXPECT_TRUE(store.settings().include_low);
    EXPECT_TRUE(store.settings().include_review);
    EXPECT_FALSE(store.settings().include_caution);
    // The size is pinned for low and review on, caution off. Adding or removing a rule in an
    // enabled category shows up here.
    EXPECT_EQ(store.enabled_rule_keys().size(), 29u);

    store.choose_scan_mode(ScanMode::custom);
    EXPECT_EQ(store.scan_mode(), ScanMode::custom);
    EXPECT_TRUE(store.settings().include_review) << "Custom keeps the previous switches";
    EXPECT_EQ(store.scan_mode_description(),
              "Custom: scanning generated caches, reports, and metadata, rebuildable "
              "dependencies/build output.");
    // With all three switches off the key set is empty, and the description changes from a list of
    // categories to a hint on how to choose some.
    store.set_custom_scan_options(false, false, false);
    EXPECT_TRUE(store.enabled_rule_keys().empty());
    EXPECT_EQ(store.scan_mode_description(),
              "Custom: no active categories selected yet. Open Customize scan to choose what "
              "Clearvane should look for.");
}

TEST(SettingsStore, SavingAndRemovingAWorkspaceAgreeOnWhatIsTheSame) {
    testing::TempTree tree;
    // Text as the program holds it (UTF-8 on every system).
    const std::string upper = path_to_text(tree.dir("ÄRGER/Proj"));
    // path() only builds the text and creates nothing. On a case-sensitive file system this
    // spelling does not exist, so the match below has to come from comparing text, not from asking
    // the disk.
    const std::string lower = path_to_text(tree.path("ärger/proj")) + "/";
    SettingsStore store = store_with({});
    store.remember_workspace(upper);
    // The second workspace shows that forgetting removes just the matching entry and leaves the
    // rest.
    store.remember_workspace(path_to_text(tree.dir("other")));
    ASSERT_EQ(store.settings().saved_workspaces.size(), 2u);
    // Non-ASCII letters in another case and a trailing separator still name the same place.
    EXPECT_EQ(store.forget_workspace(lower), 1u);
    // This has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
    // here if the size is wrong.
    ASSERT_EQ(store.settings().saved_workspaces.size(), 1u);
    EXPECT_EQ(store.settings().saved_workspaces.front(), path_to_text(tree.path("other")));
}

TEST(SettingsStore, AnExclusionPickedFromTheResultsIsStoredWhole) {
    int saves = 0;
    SettingsStore store = store_with({}, &saves);
    // The path holds a comma and a semicolon, which could pass for list separators. It must stay
    // one entry and not be cut into pieces.
    store.add_exclusion("/w/app, v2;old/node_modules");
    store.add_exclusion("/W/APP, V2;OLD/NODE_MODULES");  // the same entry in other letters
    // The first spelling is the one that stays; the second call adds nothing.
    EXPECT_EQ(store.settings().exclude_entries,
              std::vector<std::string>{"/w/app, v2;old/node_modules"});
    EXPECT_EQ(store.scan_options().exclusion_entries, store.settings().exclude_entries);
    store.save();
    // A count of exactly 1 also shows that the two add_exclusion calls did not save by themselves;
    // only save() reached the callback.
    EXPECT_EQ(saves, 1);
}

TEST(ScanPlan, WorkspaceTextsAsTypedAndWhatIsSavedOrScanned) {
    testing::TempTree tree;
    const std::string folder = tree.dir("home/projects").string();
    tree.file("home/notes.txt", 1);
    // "~" now stands for home/ in the tree, so "~/projects" and folder are the same place. The
    // guard has to live to the end of the test, because plan_scan below resolves "~" as well.
    const testing::ScopedHome home(tree.path("home"));
    struct Case {
        std::string typed;
        WorkspaceToSave::Kind kind;
        std::string saved;
    };
    // The third row passes through every clean-up step: outer spaces go, then the quotes, then the
    // trailing slash, which leaves folder. Blank text and an empty pair of quotes count as empty,
    // not as a bad folder, while a missing path and a plain file share one kind.
    const Case cases[] = {
        {"   ", WorkspaceToSave::Kind::empty, ""},
        {"\"\"", WorkspaceToSave::Kind::empty, ""},
        {"  \"" + folder + "/\"  ", WorkspaceToSave::Kind::folder, folder},
        {folder + "/./", WorkspaceToSave::Kind::folder, folder},
        {"~/projects", WorkspaceToSave::Kind::folder, folder},
        {tree.path("home/missing").string(), WorkspaceToSave::Kind::not_a_folder, ""},
        {tree.path("home/notes.txt").string(), WorkspaceToSave::Kind::not_a_folder, ""},
    };
    for (const Case& c : cases) {
        const WorkspaceToSave saved = workspace_to_save(c.typed);
        EXPECT_EQ(saved.kind, c.kind) << c.typed;
        // The path is compared only for folders; the empty strings in the other rows are
        // placeholders and are not checked.
        if (c.kind == WorkspaceToSave::Kind::folder) {
            EXPECT_EQ(saved.path, c.saved) << c.typed;
        }
    }

    SettingsStore store = store_with({});
    // A mode with active categories is needed first, or no_categories below could not be false.
    store.choose_scan_mode(ScanMode::recommended);
    ScanPlan plan = plan_scan(" \"~/projects\" ", store);
    EXPECT_TRUE(plan.refusal.empty());
    EXPECT_FALSE(plan.whole_drive);
    EXPECT_FALSE(plan.no_categories);
    EXPECT_EQ(plan.request.root, std::filesystem::path(folder));
    EXPECT_EQ(plan.request.rule_keys, store.enabled_rule_keys());

    // Empty text is treated differently by the two functions: workspace_to_save reports it as
    // empty, while plan_scan falls back to the current folder.
    EXPECT_EQ(plan_scan("", store).request.root, std::filesystem::current_path())
        << "an empty field scans the working folder";
    for (const std::string& refused :
         {tree.path("home/missing").string(), tree.path("home/notes.txt").string()}) {
        plan = plan_scan(refused, store);
        EXPECT_FALSE(plan.refusal.empty()) << refused;
        // The store still has categories enabled here, so the empty key set comes from the refusal
        // and not from the settings.
        EXPECT_TRUE(plan.request.rule_keys.empty()) << "a refused root goes no further";
    }
    store.set_custom_scan_options(false, false, false);
    EXPECT_TRUE(plan_scan(folder, store).no_categories);
}

TEST(WorkerChannel, AThrowingHandlerIsReportedAndTheNextOneRuns) {
    core_app();
    testing::TempTree home;
    // Home points into a temporary tree, so whatever the failure report writes below home stays
    // out of the user's real folder.
    testing::ScopedHome env(home.root());
    WorkerChannel channel;
    QString failure;
    QObject::connect(&channel, &WorkerChannel::dispatch_failed,
                     [&failure](const QString& status) { failure = status; });
    bool second_ran = false;
    // The link is fetched on the test's thread and the worker keeps its own copy, so the worker
    // does not touch the channel object itself.
    std::thread worker([link = channel.link(), &second_ran] {
        link->post("boom", [] { throw std::logic_error("bad state"); });
        link->post("next", [&second_ran] { second_ran = true; });
    });
    worker.join();
    ASSERT_TRUE(wait_until([&] { return second_ran; }));
    // The name given to post() is what identifies the failed handler in the report; the
    // exception's own text, "bad state", is not part of it.
    EXPECT_EQ(
        failure,
        QStringLiteral("Internal error processing 'boom'. See the crash log and Activity Log."));

    // A link that outlives its channel posts into nothing.
    std::shared_ptr<WorkerLink> orphan;
    {
        WorkerChannel gone;
        orphan = gone.link();
    }
    bool ran = false;
    orphan->post("late", [&ran] { ran = true; });
    // Events are processed once so that a wrongly queued handler would get its chance to run.
    // Without this the check below would pass whatever post() did.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(WorkerChannel, MessagesArriveInOrderAndOnlyTheNewestProgressWaits) {
    core_app();
    WorkerChannel channel;
    std::vector<std::string> seen;
    std::thread worker([link = channel.link(), &seen] {
        link->post("first", [&seen] { seen.push_back("first"); });
        for (int i = 1; i <= 3; ++i) {
            // The three reports share the key "progress". Report 1 takes the place after "first",
            // then 2 and 3 replace it there, so five posts end as three handlers and "progress 3"
            // still comes before "last".
            link->post_latest("progress",
                              [&seen, i] { seen.push_back("progress " + std::to_string(i)); });
        }
        link->post("last", [&seen] { seen.push_back("last"); });
    });
    // Joining before any event is processed makes the result fixed. If handlers ran while the
    // worker was still posting, "progress 1" could be delivered before "progress 2" replaced it.
    worker.join();
    ASSERT_TRUE(wait_until([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "progress 3", "last"}));

    // A report that has run no longer waits: the next one is queued behind what is there.
    std::thread again([link = channel.link(), &seen] {
        link->post("other", [&seen] { seen.push_back("other"); });
        link->post_latest("progress", [&seen] { seen.push_back("progress 4"); });
    });
    again.join();
    ASSERT_TRUE(wait_until([&] { return seen.size() >= 5; }));
    // One more pass lets a surplus message show up before the final comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"first", "progress 3", "last", "other", "progress 4"}));
}

TEST(ScanSession, OneWorkerAtATimeAndATypedOutcomeForEachEnding) {
    core_app();
    WorkerChannel channel;
    ScanSession session(channel.link());
    std::vector<ScanOutcome> outcomes;
    session.on_finished(
        [&outcomes](ScanOutcome outcome) { outcomes.push_back(std::move(outcome)); });

    // Holds the fake scan until the test lets it go. It is atomic because the test's thread writes
    // it while the scan's thread reads it.
    std::atomic<bool> release{false};
    session.set_scan_function([&release](const std::filesystem::path& root,
                                         const std::set<std::string>&, const CancelFlag& cancel,
                                         const ProgressCallback&, const ScanOptions&) {
        // Cancelling is noticed only inside this loop, so a scan started with release already true
        // cannot end as cancelled.
        while (!release.load()) {
            if (cancel.load()) throw ScanCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (root == "/fail") throw std::runtime_error("disk gone");
        CleanupItem item;
        item.path = root.string() + "/node_modules";
        return std::vector<CleanupItem>{item};
    });

    ASSERT_TRUE(session.start({"/w", {"node_modules"}, {}}));
    EXPECT_TRUE(session.running());
    // The first scan is still held in its loop, so this refusal does not depend on timing.
    EXPECT_FALSE(session.start({"/other", {}, {}})) << "a second scan never starts";
    release.store(true);
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(session.running());
    EXPECT_EQ(outcomes[0].kind, ScanOutcome::Kind::done);
    ASSERT_EQ(outcomes[0].items.size(), 1u);
    EXPECT_EQ(outcomes[0].items[0].path, "/w/node_modules");

    // The gate must close again before the next start; otherwise the scan could return its item
    // before cancel() is seen.
    release.store(false);
    ASSERT_TRUE(session.start({"/w", {}, {}}));
    session.cancel();
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1].kind, ScanOutcome::Kind::cancelled);

    // The gate opens before the start, so the scan goes straight to the throw for "/fail". The
    // exception's text becomes the outcome's message.
    release.store(true);
    ASSERT_TRUE(session.start({"/fail", {}, {}}));
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2].kind, ScanOutcome::Kind::failed);
    EXPECT_EQ(outcomes[2].message, "disk gone");
}

TEST(ScanSession, ABurstOfProgressReportsWaitsAsOneAndShowsTheNewest) {
    core_app();
    WorkerChannel channel;
    ScanSession session(channel.link());
    std::vector<std::uint64_t> shown;
    session.on_progress(
        [&shown](std::uint64_t folders, const std::string&) { shown.push_back(folders); });
    bool finished = false;
    session.on_finished([&finished](ScanOutcome) { finished = true; });
    session.set_scan_function([](const std::filesystem::path&, const std::set<std::string>&,
                                 const CancelFlag&, const ProgressCallback& progress,
                                 const ScanOptions&) {
        for (std::uint64_t i = 1; i <= 1000; ++i) progress(i * 25, "/w");
        return std::vector<CleanupItem>{};
    });
    ASSERT_TRUE(session.start({"/w", {}, {}}));
    // The finish message is queued behind the last progress report, so once finished is true the
    // newest report has been shown.
    ASSERT_TRUE(wait_until([&] { return finished; }));
    ASSERT_FALSE(shown.empty());
    // How many reports are shown depends on how the two threads interleave, so only bounds are
    // checked: at least one and fewer than were sent.
    EXPECT_LT(shown.size(), 1000u) << "reports that arrive while one waits are merged";
    // The last report is 1000 * 25 = 25000. Merging may drop earlier ones but not this one.
    EXPECT_EQ(shown.back(), 25000u);
}

TEST(ScanStatus, CompleteTextCountsAndSizesWithTheLongPathSuffix) {
    CleanupItem a;
    a.size_bytes = 1536;
    a.long_path_warning = true;
    CleanupItem b = a;
    EXPECT_EQ(scan_complete_status({}), "Scan complete. Found 0 cleanup candidates totaling 0 B.");
    // Two items of 1536 bytes make 3072, which is 3.00 KB at 1024 bytes each. The long-path
    // sentence appears only when an item carries the warning, so the empty list above ends after
    // its size.
    EXPECT_EQ(scan_complete_status({a, b}),
              "Scan complete. Found 2 cleanup candidates totaling 3.00 KB. 2 long-path "
              "warning(s) flagged.");
}

}  // namespace
}  // namespace clearvane::ui
