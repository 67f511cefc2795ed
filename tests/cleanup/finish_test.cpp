/*
 * Exercises the closing stage of a cleanup run, where per-item results turn into log events, a
 * JSON and CSV manifest pair, a status line and a warning text. The results are built by hand with
 * result_for, so their /ws paths need not exist, except in the last test, which sends real files
 * through run_cleanup_worker and hands its outcome on. A CleanupWorkspace has to exist before
 * finish_cleanup_results is called, because it points HOME into a temporary tree and the manifests
 * land below that home. EventLog keeps the reported events in call order, so the tests can compare
 * both sequence and payload.
 */
#include "cleanup/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cleanup_fixture.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "storage/json_files.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// Stores each event as its text name plus a copy of the payload, so entries stay valid after the
// callback returns.
struct EventLog {
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
    // The callback captures this, so the EventLog must stay in place and outlive every use of it.
    CleanupEventLogger logger() {
        return [this](EventKind type, const nlohmann::ordered_json& payload) {
            events.emplace_back(event_kind_text(type), payload);
        };
    }
};

// The status text sets three fields: ok is true just for "moved", the mode is validation_blocked
// just for "blocked", and the enum comes from cleanup_status_from_text. That last result is
// dereferenced directly, so status must be a name the function knows.
CleanupResult result_for(const std::string& path, const std::string& status,
                         const std::string& note, std::uint64_t size = 100) {
    CleanupItem item;
    item.path = path;
    item.rule_key = "generic_build";
    item.category = "Project build output";
    item.risk = LOW_RISK;
    item.item_type = ItemKind::folder;
    item.size_bytes = size;
    const CleanupMode mode =
        status == "blocked" ? CleanupMode::validation_blocked : CleanupMode::detailed;
    return CleanupResult{item, status == "moved", note, mode, *cleanup_status_from_text(status)};
}

// The input order is failed, moved, blocked, skipped, moved, so the expected order can only come
// from grouping by status. The failed note ends in two spaces to show which outputs trim it and
// which keep it.
TEST(FinishCleanupTest, LogsItemsThenTheSummaryAndWritesManifests) {
    CleanupWorkspace w;
    EventLog log;
    const std::vector<CleanupResult> results = {
        result_for("/ws/f", "failed", "Path no longer exists.  "),
        result_for("/ws/m1", "moved", "Moved to Trash.", 1024),
        result_for("/ws/b", "blocked", "Refused: target is now a symlink or junction."),
        result_for("/ws/s", "skipped", "Skipped. Operation aborted"),
        result_for("/ws/m2", "moved", "Moved to Trash.", 2048),
    };
    const CleanupFinishSummary s = finish_cleanup_results(results, w.root(), log.logger());
    EXPECT_EQ(s.moved.size(), 2u);
    // 1024 + 2048 = 3072 bytes, shown as 3.00 KB below. The three items that stayed put, 100 bytes
    // each, are not counted.
    EXPECT_EQ(s.bytes_moved, 3072u);
    EXPECT_EQ(s.moved_paths, (std::vector<std::string>{"/ws/m1", "/ws/m2"}));
    EXPECT_EQ(s.status_text, std::string("Cleanup complete. Moved 2 item(s), 3.00 KB, to ") +
                                 (is_windows() ? "Recycle Bin" : "Trash") +
                                 ". 1 skipped, 1 blocked, 1 failed.");
    ASSERT_FALSE(s.manifest_json.empty());
    EXPECT_TRUE(fs::exists(path_from_text(s.manifest_json)));
    EXPECT_TRUE(fs::exists(path_from_text(s.manifest_csv)));
    EXPECT_EQ(path_from_text(s.manifest_json).parent_path(), w.home() / ".clearvane" / "manifests");

    // Item events are reduced to their path and other events to their type, so one list shows the
    // grouping, the input order kept within "moved", and the single summary at the end.
    std::vector<std::string> order;
    for (const auto& [type, payload] : log.events) {
        order.push_back(type == "cleanup_item" ? payload["path"].get<std::string>() : type);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"/ws/m1", "/ws/m2", "/ws/s", "/ws/b", "/ws/f", "cleanup"}));
    // Indexes follow the order checked above: 0 and 1 are moved, 2 skipped, 3 blocked, 4 failed. A
    // moved note is logged as it is, while the other statuses get a prefix saying that nothing was
    // changed or confirmed.
    EXPECT_EQ(log.events[0].second["note"], "Moved to Trash.");
    EXPECT_EQ(log.events[0].second["action"], "moved_to_recycle_bin");
    EXPECT_EQ(log.events[2].second["note"], "Skipped; no change made. Skipped. Operation aborted");
    EXPECT_EQ(log.events[2].second["action"], "skipped_no_change");
    EXPECT_EQ(log.events[2].second["ok"], false);
    EXPECT_EQ(log.events[3].second["note"],
              "Blocked; no change made. Refused: target is now a symlink or junction.");
    // The two trailing spaces of the input note are gone in the logged item.
    EXPECT_EQ(log.events[4].second["note"], "Failed; no confirmed change. Path no longer exists.");
    EXPECT_EQ(log.events[4].second["action"], "failed_no_change");

    const auto& summary = log.events.back().second;
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary.items()) keys.push_back(key);
    // ordered_json iterates in insertion order, so this pins the sequence of the keys as well as
    // their names.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "moved_count", "skipped_count", "blocked_count", "failed_count", "bytes_removed",
                  "cleanup_mode", "manifest_json", "manifest_csv", "moved_items", "skipped_items",
                  "blocked_items", "failed_items", "moved_paths", "skipped", "blocked", "failed"}));
    EXPECT_EQ(summary["bytes_removed"], 3072);
    // One validation_blocked result among detailed ones leaves the mode of the whole run at
    // "detailed".
    EXPECT_EQ(summary["cleanup_mode"], "detailed");
    EXPECT_EQ(summary["manifest_json"], s.manifest_json);
    // The item lists in the summary repeat the payloads of the single events: the second moved
    // item equals event 1, and the only failed item equals event 4.
    EXPECT_EQ(summary["moved_items"][1], log.events[1].second);
    EXPECT_EQ(summary["failed_items"][0], log.events[4].second);
    // The short lists keep each result's own note, without prefix.
    EXPECT_EQ(summary["failed"], nlohmann::ordered_json::parse(
                                     R"([{"path": "/ws/f", "note": "Path no longer exists.  "}])"));

    // Moved items do not appear here. The bytes E2 80 A2 are a UTF-8 bullet, and the notes are
    // untrimmed, as the two spaces at the end show.
    EXPECT_EQ(s.warning_text,
              "Cleanup completed with items that were not moved. Clearvane logged them and left "
              "those source paths unchanged when possible:\n\n"
              "\xE2\x80\xA2 skipped: /ws/s: Skipped. Operation aborted\n"
              "\xE2\x80\xA2 blocked: /ws/b: Refused: target is now a symlink or junction.\n"
              "\xE2\x80\xA2 failed: /ws/f: Path no longer exists.  ");
}

// Fifteen results go in and the list stops at twelve: five skipped, five blocked and two failed,
// which leaves 15 - 12 = 3 for the closing line.
TEST(FinishCleanupTest, WarningListsTwelveAndCountsTheRest) {
    std::vector<CleanupResult> skipped, blocked, failed;
    for (int i = 0; i < 5; ++i)
        skipped.push_back(result_for("/s" + std::to_string(i), "skipped", "n"));
    for (int i = 0; i < 5; ++i)
        blocked.push_back(result_for("/b" + std::to_string(i), "blocked", "n"));
    for (int i = 0; i < 5; ++i)
        failed.push_back(result_for("/f" + std::to_string(i), "failed", "n"));
    const std::string text = cleanup_not_moved_warning(skipped, blocked, failed);
    // The introduction ends with a blank line, so the list starts two characters after the first
    // double newline.
    const std::string details = text.substr(text.find("\n\n") + 2);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = details.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(details.substr(start, nl - start));
    }
    // The text has no final newline, so the loop misses the last line and it is added here.
    lines.push_back(details.substr(start));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "\xE2\x80\xA2 skipped: /s0: n");
    EXPECT_EQ(lines[5], "\xE2\x80\xA2 blocked: /b0: n");
    EXPECT_EQ(lines[11], "\xE2\x80\xA2 failed: /f1: n");
    EXPECT_EQ(lines[12], "...and 3 more.");
    // With nothing to report the result is empty, without the introduction.
    EXPECT_EQ(cleanup_not_moved_warning({}, {}, {}), "");
    // 5 + 5 + 2 = 12 fits the limit exactly, so no closing count may appear.
    const std::string exactly_twelve =
        cleanup_not_moved_warning(skipped, blocked, {failed[0], failed[1]});
    EXPECT_EQ(exactly_twelve.find("more."), std::string::npos);
}

TEST(FinishCleanupTest, ManifestFailureIsLoggedAndTheSummaryFollows) {
    CleanupWorkspace w;
    // A plain file occupies the place of the manifests folder, so the manifest cannot be written.
    w.tree().file_with("home/.clearvane/manifests", "in the way");
    EventLog log;
    const std::vector<CleanupResult> results = {
        result_for("/ws/b", "blocked", "Path no longer exists.")};
    const CleanupFinishSummary s = finish_cleanup_results(results, w.root(), log.logger());
    EXPECT_EQ(s.manifest_json, "");
    EXPECT_EQ(s.manifest_csv, "");
    EXPECT_FALSE(s.manifest_error.empty());
    // The failure does not end the run: the error is logged first, then the item and the summary
    // follow, with empty manifest paths.
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].first, "manifest_error");
    EXPECT_EQ(log.events[0].second["error"], s.manifest_error);
    EXPECT_EQ(log.events[1].first, "cleanup_item");
    EXPECT_EQ(log.events[2].first, "cleanup");
    EXPECT_EQ(log.events[2].second["manifest_json"], "");
    EXPECT_EQ(log.events[2].second["manifest_csv"], "");
    // The only result carries validation_blocked, so the run counts as validation only, unlike the
    // mixed run above.
    EXPECT_EQ(log.events[2].second["cleanup_mode"], "validation only");
    EXPECT_EQ(s.status_text, std::string("Cleanup complete. Moved 0 item(s), 0 B, to ") +
                                 (is_windows() ? "Recycle Bin" : "Trash") +
                                 ". 0 skipped, 1 blocked, 0 failed.");
}

TEST(FinishCleanupTest, MovedItemsLeaveTheListOthersStay) {
    std::vector<CleanupItem> all(4);
    for (int i = 0; i < 4; ++i) all[static_cast<std::size_t>(i)].path = "/ws/" + std::to_string(i);
    // "/ws/9" matches no item and is ignored. The items left over keep their order.
    remove_moved_items(all, {"/ws/1", "/ws/3", "/ws/9"});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, "/ws/0");
    EXPECT_EQ(all[1].path, "/ws/2");
}

TEST(FinishCleanupTest, ProgressStatusLine) {
    EXPECT_EQ(cleanup_progress_status_text(1234, 5678, STAGE_REVALIDATE),
              "Stage 1/2: revalidating approved target: 1,234 of 5,678...");
    // A total of 0 is shown as 1, so the line never reads "0 of 0". This text names the Recycle
    // Bin without the platform choice made in the final status line.
    EXPECT_EQ(cleanup_progress_status_text(0, 0, STAGE_MOVE_BATCH),
              "Stage 2/2: moving batch to Recycle Bin: 0 of 1...");
}

TEST(FinishCleanupTest, PreviewEventPayload) {
    std::vector<CleanupItem> items(2);
    items[0].path = "/ws/a";
    items[0].risk = LOW_RISK;
    items[0].size_bytes = 10;
    items[1].path = "/ws/b";
    items[1].risk = HIGH_RISK;
    items[1].size_bytes = 5;
    const auto payload = cleanup_preview_event_payload(items);
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"selected_count", "selected_bytes",
                                              "review_or_caution_count", "recycle_warning",
                                              "planned_cleanup_mode", "paths", "preview_items"}));
    EXPECT_EQ(payload["selected_bytes"], 15);
    // Of the two items only the HIGH_RISK one counts; LOW_RISK does not.
    EXPECT_EQ(payload["review_or_caution_count"], 1);
    EXPECT_EQ(payload["recycle_warning"], "");
    EXPECT_EQ(payload["preview_items"][1]["action"], "preview_selected");
    // Nothing has been attempted at preview time, so an item carries no outcome field.
    EXPECT_FALSE(payload["preview_items"][1].contains("ok"));
}

// Awkward names move and are written down exactly in both manifests.
TEST(FinishCleanupTest, AwkwardNamesMoveAndAreRecordedExactly) {
    CleanupWorkspace w;
    HoldingBin bin(w.tree().path("bin"));
    // The names cover CSV quoting (comma, quote, newline), a leading dash, valid UTF-8 beyond
    // ASCII and, last, the bytes E9 FF, which are not valid UTF-8.
    const std::vector<std::string> names = {
        "with space.pyc", "quote\"d.pyc",    "new\nline.pyc",  "-leading-dash.pyc",
        "comma,name.pyc", "caf\xC3\xA9.pyc", "raw\xE9\xFF.pyc"};
    w.tree().file_with("ws/app/pyproject.toml", "");
    std::vector<CleanupItem> items;
    for (const auto& name : names) {
        items.push_back(item_for(w.tree().file_with("ws/app/" + name, "x"), "python_bytecode"));
    }
    CleanupRunOutcome outcome;
    CleanupWorkerHooks hooks;
    // The outcome arrives only through this hook and is read right after run_cleanup_worker
    // returns, so the worker must have called done by then.
    hooks.done = [&](CleanupRunOutcome o) { outcome = std::move(o); };
    hooks.log_event = [](EventKind, const nlohmann::ordered_json&) {};
    // The transfer function takes the place of the system trash: it renames each file into the
    // holding folder and reports success.
    run_cleanup_worker(
        items, w.root(),
        std::make_shared<TrashTransfer>([&](const fs::path& p, const std::optional<fs::path>&) {
            bin.take(p);
            return TrashOutcome{true, ""};
        }),
        hooks);
    ASSERT_EQ(outcome.results.size(), names.size());
    for (const auto& r : outcome.results)
        EXPECT_EQ(r.status, CleanupStatus::moved) << r.item.path << r.note;
    ASSERT_EQ(bin.taken().size(), names.size());

    EventLog log;
    const CleanupFinishSummary s = finish_cleanup_results(outcome.results, w.root(), log.logger());
    ASSERT_EQ(s.manifest_error, "");
    const std::string json_text = read_file_bytes(path_from_text(s.manifest_json));
    const auto doc = parse_json_lenient(json_text);
    ASSERT_EQ(doc["records"].size(), names.size());
    const std::string prefix = path_to_text(w.ws("app")) + "/";
    // The loop stops before the last name, whose raw bytes are checked in escaped form below.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        EXPECT_EQ(doc["records"][i]["path"], prefix + names[i]);
        EXPECT_EQ(doc["records"][i]["name"], names[i]);
    }
    // Bytes that are not UTF-8 stay recoverable as \udcXX escapes.
    EXPECT_NE(json_text.find("raw\\udce9\\udcff.pyc"), std::string::npos);
    EXPECT_NE(json_text.find("caf\xC3\xA9.pyc"), std::string::npos);  // non-ASCII kept

    const std::string csv = read_file_bytes(path_from_text(s.manifest_csv));
    // csv_field builds the expected text here; the three checks after the loop spell the quoting
    // out by hand, so they do not depend on it.
    for (const auto& name : names) {
        EXPECT_NE(csv.find(csv_field(prefix + name)), std::string::npos) << name;
    }
    EXPECT_NE(csv.find("\"" + prefix + "quote\"\"d.pyc\""), std::string::npos);
    EXPECT_NE(csv.find("\"" + prefix + "new\nline.pyc\""), std::string::npos);
    // A leading dash alone brings no quotes, so the field stands bare between its commas.
    EXPECT_NE(csv.find("," + prefix + "-leading-dash.pyc,"), std::string::npos);
}

}  // namespace
}  // namespace clearvane::testing
