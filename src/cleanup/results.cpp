/*
 * Turns the enums and records of a cleanup run into words, counts, warnings and audit records. The
 * status is the common key: the text, the action word and the tally each come from a switch over
 * it, and a stored word can be read back into it. Audit records are built in two layers, the
 * item's own fields first, then the mode and status of its result on top. Nothing here touches the
 * disk or keeps state beyond one constant table, so the functions may be called in any order.
 */
#include "cleanup/results.hpp"

#include <algorithm>

#include "cleanup/recycle.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/path_length.hpp"

namespace clearvane {

// Looks the word up by the enum's number, so the table must keep the order of CleanupMode and gain
// an entry whenever the enum does. For example batch_fallback is 3 and picks the fourth entry. The
// table is static because a reference to its entry is returned.
const std::string& cleanup_mode_text(CleanupMode mode) {
    static const std::string TEXTS[] = {"", "detailed", "batched", "batch_fallback",
                                        "validation_blocked"};
    return TEXTS[static_cast<std::size_t>(mode)];
}

// The switch has no default, which lets a compiler warn when a new status is not handled. The
// failed case leaves the switch and shares the final return, so a value outside the enum also
// reads as failed rather than as success.
const std::string& cleanup_status_text(CleanupStatus status) {
    switch (status) {
        case CleanupStatus::moved:
            return CLEANUP_STATUS_MOVED;
        case CleanupStatus::skipped:
            return CLEANUP_STATUS_SKIPPED;
        case CleanupStatus::blocked:
            return CLEANUP_STATUS_BLOCKED;
        case CleanupStatus::failed:
            break;
    }
    return CLEANUP_STATUS_FAILED;
}

std::optional<CleanupStatus> cleanup_status_from_text(const std::string& text) {
    // Normalising first lets " Moved " match "moved". An unknown word such as "recycled" falls
    // through to failed, so a word that is not understood is not reported as a move.
    const std::string word = ascii_lower(trim_space(text));
    if (word.empty()) return std::nullopt;
    if (word == CLEANUP_STATUS_MOVED) return CleanupStatus::moved;
    if (word == CLEANUP_STATUS_SKIPPED) return CleanupStatus::skipped;
    if (word == CLEANUP_STATUS_BLOCKED) return CleanupStatus::blocked;
    return CleanupStatus::failed;
}

// Reads the stored status and does not look at result.ok. Code that builds a result has to keep
// the two in step, since counts and records go by the status.
CleanupStatus cleanup_status_for_result(const CleanupResult& result) {
    return result.status;
}

const std::string& cleanup_action_for_status(CleanupStatus status) {
    switch (status) {
        case CleanupStatus::moved:
            return CLEANUP_ACTION_MOVED;
        case CleanupStatus::skipped:
            return CLEANUP_ACTION_SKIPPED;
        case CleanupStatus::blocked:
            return CLEANUP_ACTION_BLOCKED;
        case CleanupStatus::failed:
            break;
    }
    return CLEANUP_ACTION_FAILED;
}

// A failed item counts as unchanged here, the same as a skipped or blocked one.
bool cleanup_item_changed(CleanupStatus status) {
    return status == CleanupStatus::moved;
}

// Each result adds to one counter, so for valid statuses the four counters sum to results.size().
// An empty list gives four zeros.
CleanupStatusCounts cleanup_status_counts(const std::vector<CleanupResult>& results) {
    CleanupStatusCounts counts;
    for (const auto& result : results) {
        switch (cleanup_status_for_result(result)) {
            case CleanupStatus::moved:
                ++counts.moved;
                break;
            case CleanupStatus::skipped:
                ++counts.skipped;
                break;
            case CleanupStatus::blocked:
                ++counts.blocked;
                break;
            case CleanupStatus::failed:
                ++counts.failed;
                break;
        }
    }
    return counts;
}

// Names the whole run by its strongest mode, so the order of the checks matters: one
// batch_fallback result among 49 batched ones gives "batched with fallback". An empty list, or one
// that holds just none and validation_blocked, ends at "validation only".
std::string cleanup_mode_summary_for_results(const std::vector<CleanupResult>& results) {
    auto any_mode = [&](CleanupMode mode) {
        return std::any_of(results.begin(), results.end(),
                           [&](const CleanupResult& r) { return r.cleanup_mode == mode; });
    };
    if (any_mode(CleanupMode::batch_fallback)) return "batched with fallback";
    if (any_mode(CleanupMode::batched)) return "batched";
    if (any_mode(CleanupMode::detailed)) return "detailed";
    return "validation only";
}

// Returns an empty string when no threshold is reached, which callers can take as "nothing to warn
// about". Each threshold is inclusive and tested on its own, so several reasons can appear
// together. Three items of 400 MiB total 1258291200 bytes and pass the total limit of 1073741824,
// while the largest, 419430400, stays below the item limit of 536870912, so the total is the one
// size reason given.
std::string recycle_bin_size_warning_for_items(const std::vector<CleanupItem>& items) {
    if (items.empty()) return "";
    const std::uint64_t count = items.size();
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
    std::uint64_t files = 0;
    for (const auto& item : items) {
        total += item.size_bytes;
        largest = std::max(largest, item.size_bytes);
        files += item.file_count;
    }
    std::vector<std::string> reasons;
    if (count >= CLEANUP_MANY_ITEMS_WARNING_COUNT) {
        reasons.push_back(format_count(count) + " top-level cleanup item(s)");
    }
    if (files >= CLEANUP_MANY_REPORTED_FILES_WARNING_COUNT) {
        reasons.push_back(format_count(files) + " reported file(s)");
    }
    if (total >= RECYCLE_BIN_LARGE_TOTAL_WARNING_BYTES) {
        reasons.push_back(format_bytes_unsigned(total) + " total");
    }
    if (largest >= RECYCLE_BIN_LARGE_ITEM_WARNING_BYTES) {
        reasons.push_back("largest item is " + format_bytes_unsigned(largest));
    }
    if (reasons.empty()) return "";
    std::string joined;
    for (const auto& reason : reasons) {
        if (!joined.empty()) joined += ", ";
        joined += reason;
    }
    // Stops right after "to the " so that each branch below can finish the sentence with its own
    // destination.
    const std::string opening = "Clearvane is about to move " + format_count(count) +
                                " approved cleanup item(s) totaling " +
                                format_bytes_unsigned(total) + " to the ";
    if (!is_windows()) {
        // No shell prompt stands between an item and the desktop Trash.
        return opening +
               "Trash.\n\nLarge cleanups can take several minutes or longer. This cleanup "
               "includes " +
               joined +
               "; drive speed and antivirus scanning can also affect timing.\n\nClearvane will "
               "continue with remaining items when possible and summarize anything "
               "skipped.\n\nContinue to the Trash move?";
    }
    return opening +
           "Windows Recycle Bin.\n\nLarge cleanups can take several minutes or longer. "
           "This cleanup includes " +
           joined +
           "; drive speed, antivirus scanning, and Windows Recycle Bin behavior can also affect "
           "timing.\n\nIf Windows warns that an item cannot be recycled, choose No or Cancel on "
           "that Windows prompt to skip that item. Clearvane will continue with remaining items "
           "when possible and summarize anything skipped.\n\nContinue to the Recycle Bin move?";
}

// A true ok wins over the action. When ok is false the action must match one of the constants
// exactly; others, such as an empty or preview action, get the general "not moved" wording.
std::string cleanup_result_words(bool ok, const std::string& action) {
    if (ok) return "moved to Recycle Bin/Trash";
    if (action == CLEANUP_ACTION_SKIPPED) return "skipped; no change made by Clearvane";
    if (action == CLEANUP_ACTION_BLOCKED) return "blocked; no change made by Clearvane";
    if (action == CLEANUP_ACTION_FAILED) return "failed; no confirmed change by Clearvane";
    return "not moved; no confirmed change by Clearvane";
}

CleanupAuditRecord cleanup_item_audit_record(const CleanupItem& item, std::optional<bool> ok,
                                             const std::string& note, const std::string& action) {
    // An ordered object keeps keys in the order they are first assigned, so moving a line below
    // changes the layout of the written record.
    CleanupAuditRecord record = nlohmann::ordered_json::object();
    record["path"] = item.path;
    record["name"] = path_name_text(path_from_text(item.path));
    record["rule_key"] = item.rule_key;
    record["category"] = item.category;
    record["risk"] = risk_text(item.risk);
    record["item_type"] = item_kind_text(item.item_type);
    record["path_safety"] = item_path_safety_label(item);
    record["longest_path_chars"] = item.longest_path_chars;
    record["long_path_note"] = item.long_path_note;
    record["long_path_truncated"] = item.long_path_truncated;
    record["size_bytes"] = item.size_bytes;
    record["size"] = item.size_text();
    record["file_count"] = item.file_count;
    record["modified"] = item.modified_text();
    record["age_days"] = item.age_days;
    record["reason"] = item.reason;
    // Without an outcome, as in a preview, both keys are left out instead of being written as
    // false, so a reader can tell "not tried" from "not moved".
    if (ok.has_value()) {
        record["ok"] = *ok;
        record["result"] = cleanup_result_words(*ok, action);
    }
    if (!note.empty()) record["note"] = note;
    if (!action.empty()) record["action"] = action;
    return record;
}

// Takes ok and note from the caller and not from the result, so they can be worded for the log,
// while mode and status come from the result itself.
CleanupAuditRecord cleanup_result_audit_record(const CleanupResult& result, std::optional<bool> ok,
                                               const std::string& note, const std::string& action) {
    const CleanupStatus status = cleanup_status_for_result(result);
    // Both arms are lvalues of the same type, so the reference binds to an existing string and no
    // copy is made. The fallback is a namespace constant and outlives the call.
    const std::string& chosen_action = action.empty() ? cleanup_action_for_status(status) : action;
    CleanupAuditRecord record = cleanup_item_audit_record(result.item, ok, note, chosen_action);
    // Assigned after the item's fields, so these two keys close the record.
    record["cleanup_mode"] = cleanup_mode_text(result.cleanup_mode);
    record["status"] = cleanup_status_text(status);
    return record;
}

}  // namespace clearvane
