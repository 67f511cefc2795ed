/*
 * Checks how the outcome of a cleanup run is put into words, counts, warnings and audit records.
 * Small builders make items and results, and the tests pass them through the text functions. A
 * result's stored status is the source for its action and its summary count; the ok flag and the
 * note are reported beside it but do not change it. The audit tests also fix the order of the
 * keys, and the size warning tests probe values right at the thresholds.
 */
#include "cleanup/results.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.hpp"

namespace clearvane::testing {
namespace {

// The values are picked for the audit checks: 2048 bytes must print as "2.00 KB", and the
// modification time is left unset so that it prints as "Unknown".
CleanupItem sample_item(const std::string& path = "/ws/app/dist") {
    CleanupItem item;
    item.path = path;
    item.name = "dist";
    item.rule_key = "generic_build";
    item.category = "Project build output";
    item.risk = REVIEW_RISK;
    item.item_type = ItemKind::folder;
    item.size_bytes = 2048;
    item.file_count = 3;
    item.age_days = -1;
    item.reason = "Common generated build output.";
    return item;
}

// Takes ok, mode and status independently, so tests can build combinations that contradict each
// other, such as ok with a failed status.
CleanupResult result_with(bool ok, const std::string& note, CleanupMode mode,
                          CleanupStatus status) {
    return CleanupResult{sample_item(), ok, note, mode, status};
}

// Parsing trims spaces and ignores case. An unknown word such as "odd" becomes failed, so a
// strange value is not taken for a success, while blank text gives no status at all. Callers have
// to tell these two apart.
TEST(CleanupStatusTest, StatusAndModeWordsBothWays) {
    const struct {
        const char* text;
        std::optional<CleanupStatus> status;
    } statuses[] = {
        {"moved", CleanupStatus::moved},
        {" Moved ", CleanupStatus::moved},
        {"SKIPPED", CleanupStatus::skipped},
        {"blocked", CleanupStatus::blocked},
        {"failed", CleanupStatus::failed},
        {"odd", CleanupStatus::failed},
        {"  ", std::nullopt},
    };
    for (const auto& c : statuses) EXPECT_EQ(cleanup_status_from_text(c.text), c.status) << c.text;
    // Round trip: the word written for a status must parse back to the same status.
    for (const CleanupStatus status : {CleanupStatus::moved, CleanupStatus::skipped,
                                       CleanupStatus::blocked, CleanupStatus::failed}) {
        EXPECT_EQ(cleanup_status_from_text(cleanup_status_text(status)), status);
    }
    const std::pair<CleanupMode, const char*> modes[] = {
        {CleanupMode::none, ""},
        {CleanupMode::detailed, "detailed"},
        {CleanupMode::batched, "batched"},
        {CleanupMode::batch_fallback, "batch_fallback"},
        {CleanupMode::validation_blocked, "validation_blocked"},
    };
    for (const auto& [mode, text] : modes) EXPECT_EQ(cleanup_mode_text(mode), text);
}

// The rows set the status against the other fields. A note with code 1223 reads like a cancel, yet
// the result stays failed; ok set to true does not lift a failed status; and a validation_blocked
// mode does not turn a moved status into blocked.
TEST(CleanupStatusTest, TheRunsStatusDecidesWhateverTheNoteSays) {
    const std::string code_1223 =
        "Recycle Bin API returned error code 1223; no change was confirmed by Clearvane.";
    const struct {
        CleanupResult result;
        const char* status;
    } cases[] = {
        {result_with(false, code_1223, CleanupMode::detailed, CleanupStatus::failed), "failed"},
        {result_with(false, "", CleanupMode::detailed, CleanupStatus::skipped), "skipped"},
        {result_with(true, "anything", CleanupMode::validation_blocked, CleanupStatus::moved),
         "moved"},
        {result_with(true, "", CleanupMode::batched, CleanupStatus::failed), "failed"},
        {result_with(false, "Path no longer exists.", CleanupMode::batch_fallback,
                     CleanupStatus::blocked),
         "blocked"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanup_status_text(cleanup_status_for_result(c.result)), c.status)
            << c.result.note;
    }
}

// The parsed status is dereferenced directly, which is valid because these words all yield a
// value; "odd" yields failed and so gets the failed action. Only moved and skipped are tried for
// the change flag, and moved is the one that counts as a change.
TEST(CleanupStatusTest, ActionsWordsAndChangeFlag) {
    EXPECT_EQ(cleanup_action_for_status(*cleanup_status_from_text("moved")),
              "moved_to_recycle_bin");
    EXPECT_EQ(cleanup_action_for_status(*cleanup_status_from_text("skipped")), "skipped_no_change");
    EXPECT_EQ(cleanup_action_for_status(*cleanup_status_from_text("blocked")), "blocked_no_change");
    EXPECT_EQ(cleanup_action_for_status(*cleanup_status_from_text("failed")), "failed_no_change");
    EXPECT_EQ(cleanup_action_for_status(*cleanup_status_from_text("odd")), "failed_no_change");
    EXPECT_TRUE(cleanup_item_changed(*cleanup_status_from_text("moved")));
    EXPECT_FALSE(cleanup_item_changed(*cleanup_status_from_text("skipped")));
    // A true ok flag outranks the action, even one that says skipped.
    EXPECT_EQ(cleanup_result_words(true, "skipped_no_change"), "moved to Recycle Bin/Trash");
    EXPECT_EQ(cleanup_result_words(false, "skipped_no_change"),
              "skipped; no change made by Clearvane");
    EXPECT_EQ(cleanup_result_words(false, "blocked_no_change"),
              "blocked; no change made by Clearvane");
    EXPECT_EQ(cleanup_result_words(false, "failed_no_change"),
              "failed; no confirmed change by Clearvane");
    // An action that is not an outcome falls back to the neutral "not moved" wording.
    EXPECT_EQ(cleanup_result_words(false, "preview_selected"),
              "not moved; no confirmed change by Clearvane");
}

// The counts go by status, so the two moved results add up to 2 although one came from a batch and
// the other from the fallback.
TEST(CleanupStatusTest, CountsAndModeSummary) {
    const std::vector<CleanupResult> results = {
        result_with(true, "", CleanupMode::batched, CleanupStatus::moved),
        result_with(false, "x", CleanupMode::batch_fallback, CleanupStatus::skipped),
        result_with(false, "x", CleanupMode::validation_blocked, CleanupStatus::blocked),
        result_with(false, "x", CleanupMode::batch_fallback, CleanupStatus::failed),
        result_with(true, "", CleanupMode::batch_fallback, CleanupStatus::moved),
    };
    const CleanupStatusCounts counts = cleanup_status_counts(results);
    EXPECT_EQ(counts.moved, 2u);
    EXPECT_EQ(counts.skipped, 1u);
    EXPECT_EQ(counts.blocked, 1u);
    EXPECT_EQ(counts.failed, 1u);

    // The summary names the strongest mode present, whatever the order: batched with fallback,
    // then batched, then detailed. Blocked results do not hide a real move mode, and an empty list
    // reads the same as a list with nothing but validation blocks.
    const struct {
        std::vector<CleanupMode> modes;
        const char* summary;
    } cases[] = {
        {{CleanupMode::batched, CleanupMode::batch_fallback}, "batched with fallback"},
        {{CleanupMode::detailed, CleanupMode::batched}, "batched"},
        {{CleanupMode::validation_blocked, CleanupMode::detailed}, "detailed"},
        {{CleanupMode::validation_blocked}, "validation only"},
        {{}, "validation only"},
    };
    for (const auto& c : cases) {
        std::vector<CleanupResult> rs;
        for (const auto& m : c.modes)
            rs.push_back(result_with(false, "", m, CleanupStatus::failed));
        EXPECT_EQ(cleanup_mode_summary_for_results(rs), c.summary);
    }
}

// Puts the whole file total on the first item and 0 on the others, so the sum over the list is
// exactly files_total. A count of 0 gives an empty list, which has no first item to write to.
std::vector<CleanupItem> items_of(std::size_t count, std::uint64_t size,
                                  std::uint64_t files_total) {
    std::vector<CleanupItem> items(count, sample_item());
    for (auto& item : items) {
        item.size_bytes = size;
        item.file_count = 0;
    }
    if (!items.empty()) items[0].file_count = files_total;
    return items;
}

// Limits are inclusive: 49 items with 9,999 files stay silent, while 50 items, 10,000 files, 1 GiB
// in total or one item of 512 MiB each trigger a reason. Four items of 256 MiB reach the total
// without the largest-item reason. Reasons are joined in a fixed order, and 1,200 MB prints as
// 1200 / 1024 = 1.17 GB.
TEST(SizeWarningTest, ThresholdsAndReasonOrder) {
    const std::uint64_t MB = 1024 * 1024;
    // Unsigned 64-bit, so the products in the table, such as 600 * MB, are computed without
    // overflow.
    const std::uint64_t GIB = 1024 * MB;
    const struct {
        const char* name;
        std::vector<CleanupItem> items;
        std::string reasons;  // "" when no warning is due
    } cases[] = {
        {"nothing", {}, ""},
        {"just below every threshold", items_of(49, MB, 9999), ""},
        {"fifty items", items_of(50, MB, 0), "50 top-level cleanup item(s)"},
        {"ten thousand files", items_of(1, MB, 10000), "10,000 reported file(s)"},
        {"exactly one GiB in total", items_of(4, GIB / 4, 0), "1.00 GB total"},
        {"one item of exactly 512 MiB", items_of(1, 512 * MB, 0), "largest item is 512.00 MB"},
        {"every reason in order", items_of(1200, MB, 12345),
         "1,200 top-level cleanup item(s), 12,345 reported file(s), 1.17 GB total"},
        {"total and largest", items_of(2, 600 * MB, 0), "1.17 GB total, largest item is 600.00 MB"},
    };
    for (const auto& c : cases) {
        const std::string warning = recycle_bin_size_warning_for_items(c.items);
        if (c.reasons.empty()) {
            EXPECT_EQ(warning, "") << c.name;
            // A row without reasons expects no text at all, so the search below would not apply to
            // it.
            continue;
        }
        // Anchoring the reasons between the opening words and "; drive speed" makes a surplus or
        // missing reason fail. The match ends there because the two platform texts differ after
        // that point.
        EXPECT_NE(warning.find("This cleanup includes " + c.reasons + "; drive speed"),
                  std::string::npos)
            << c.name << "\n"
            << warning;
    }
    // Fifty items of 1 MB trigger just the item count reason, so the full text can be compared
    // with a total of 50.00 MB.
    const std::string full = recycle_bin_size_warning_for_items(items_of(50, MB, 0));
    // Windows asks about items it cannot recycle; the desktop Trash never does.
    EXPECT_EQ(full,
              is_windows()
                  ? "Clearvane is about to move 50 approved cleanup item(s) totaling 50.00 MB to "
                    "the Windows Recycle Bin.\n\nLarge cleanups can take several minutes or "
                    "longer. This cleanup includes 50 top-level cleanup item(s); drive speed, "
                    "antivirus scanning, and Windows Recycle Bin behavior can also affect "
                    "timing.\n\nIf Windows warns that an item cannot be recycled, choose No or "
                    "Cancel on that Windows prompt to skip that item. Clearvane will continue with "
                    "remaining items when possible and summarize anything skipped.\n\nContinue to "
                    "the Recycle Bin move?"
                  : "Clearvane is about to move 50 approved cleanup item(s) totaling 50.00 MB to "
                    "the Trash.\n\nLarge cleanups can take several minutes or longer. This "
                    "cleanup includes 50 top-level cleanup item(s); drive speed and antivirus "
                    "scanning can also affect timing.\n\nClearvane will continue with remaining "
                    "items when possible and summarize anything skipped.\n\nContinue to the Trash "
                    "move?");
}

// Returns the keys in the order in which the record yields them, so comparing the lists checks
// order as well as presence.
std::vector<std::string> keys_of(const CleanupAuditRecord& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

// The expected list is not alphabetical, since "path" comes before "name", so a record that sorted
// its keys would fail. The item fields come first and the outcome fields are appended after them.
TEST(AuditRecordTest, KeysInOrderAndOutcomeFieldsOnlyWhenGiven) {
    const std::vector<std::string> item_keys = {
        "path",       "name",        "rule_key",           "category",       "risk",
        "item_type",  "path_safety", "longest_path_chars", "long_path_note", "long_path_truncated",
        "size_bytes", "size",        "file_count",         "modified",       "age_days",
        "reason"};
    const CleanupAuditRecord bare = cleanup_item_audit_record(sample_item());
    EXPECT_EQ(keys_of(bare), item_keys);
    EXPECT_EQ(bare["name"], "dist");
    EXPECT_EQ(bare["size"], "2.00 KB");
    EXPECT_EQ(bare["modified"], "Unknown");
    EXPECT_EQ(bare["path_safety"], "OK");

    // No ok value and an empty note add no keys, so a preview record gains the action and nothing
    // else.
    const CleanupAuditRecord preview =
        cleanup_item_audit_record(sample_item(), std::nullopt, "", "preview_selected");
    auto expected = item_keys;
    expected.push_back("action");
    EXPECT_EQ(keys_of(preview), expected);

    const CleanupResult moved =
        result_with(true, "Moved to Trash.", CleanupMode::detailed, CleanupStatus::moved);
    // Passing ok and the note explicitly adds "ok", "result" and "note" to the record; the action
    // is derived from the moved status.
    const CleanupAuditRecord record = cleanup_result_audit_record(moved, true, moved.note);
    expected = item_keys;
    // These are appended in the order required of the record, with the mode and status last.
    for (const char* k : {"ok", "result", "note", "action", "cleanup_mode", "status"}) {
        expected.push_back(k);
    }
    EXPECT_EQ(keys_of(record), expected);
    EXPECT_EQ(record["ok"], true);
    EXPECT_EQ(record["result"], "moved to Recycle Bin/Trash");
    EXPECT_EQ(record["action"], "moved_to_recycle_bin");
    EXPECT_EQ(record["cleanup_mode"], "detailed");
    EXPECT_EQ(record["status"], "moved");

    // No outcome given, empty note: only the mode, the status and the derived action.
    const CleanupAuditRecord quiet = cleanup_result_audit_record(
        result_with(false, "", CleanupMode::none, CleanupStatus::skipped));
    EXPECT_FALSE(quiet.contains("ok"));
    EXPECT_FALSE(quiet.contains("note"));
    EXPECT_EQ(quiet["action"], "skipped_no_change");
    // An empty mode is still written as an empty string, unlike an empty note, whose key is left
    // out.
    EXPECT_EQ(quiet["cleanup_mode"], "");
    EXPECT_EQ(quiet["status"], "skipped");
}

}  // namespace
}  // namespace clearvane::testing
