/*
 * Runs a cleanup from approved items to final report. The worker passes each item through the
 * validation gate, then moves the survivors in batches or one by one, checking the disk around
 * each request to decide what really happened. It collects one result per handled item and gives
 * them to the done hook, even after an error. Turning results into groups, a manifest, log events
 * and user texts is a separate step that needs the finished list. Failures in logging and progress
 * display are swallowed so that they can't change an outcome.
 */
#include "cleanup/run.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "cleanup/validation.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// Sends the event to the given logger, or to the shared activity log when the logger is empty.
void log_safely(const CleanupEventLogger& logger, EventKind type,
                const nlohmann::ordered_json& payload) {
    try {
        if (logger) {
            logger(type, payload);
        } else {
            log_event(type, payload);
        }
    } catch (...) {
        // Logging must never change the outcome of a cleanup.
    }
}

// Carries one run and gathers its results. It keeps references to the transfer and the hooks, so
// both must outlive it. Call run once, then take_results.
class CleanupWorker {
  public:
    CleanupWorker(std::optional<fs::path> scan_root, RecycleTransfer& transfer,
                  const CleanupWorkerHooks& hooks)
        : scan_root_(std::move(scan_root)), transfer_(transfer), hooks_(hooks) {}

    // Works in two passes: the gate sees the whole list before the first move starts. Refused
    // items are recorded in the first pass, so results are not in the order of the approved list.
    // With items A, B, C and B refused, the result for B comes first.
    void run(const std::vector<CleanupItem>& approved) {
        const std::uint64_t total_approved = std::max<std::uint64_t>(1, approved.size());
        std::vector<CleanupItem> validated;
        for (std::size_t i = 0; i < approved.size(); ++i) {
            const CleanupItem& item = approved[i];
            progress(i + 1, total_approved, item.path, STAGE_REVALIDATE);
            const OkNote check = validate_cleanup_candidate(item, scan_root_);
            if (check.ok) {
                validated.push_back(item);
            } else {
                append_blocked(item, check.note);
            }
        }
        // With nothing left to move, the blocked results are the whole outcome and the transfer
        // gets no request.
        if (validated.empty()) return;
        // The choice rests on the number of items that passed the gate, not on the number
        // approved, so it can differ from the mode planned for the preview.
        if (cleanup_uses_batches(transfer_.batches(), validated.size())) {
            run_batched(validated);
        } else {
            run_one_by_one(validated, CleanupMode::detailed, STAGE_MOVE_TARGET, 0, validated.size(),
                           false);
        }
    }

    // Empties the worker by moving the list out. It also works after run has thrown, and then
    // gives the results recorded up to that point.
    std::vector<CleanupResult> take_results() { return std::move(results_); }

  private:
    void progress(std::uint64_t current, std::uint64_t total, const std::string& detail,
                  const std::string& stage) {
        if (!hooks_.progress) return;
        try {
            hooks_.progress(current, total, detail, stage);
        } catch (...) {
            // A window that cannot show progress must not stop the moves.
        }
    }

    // Single place where results are made. It stores ok and status as given without comparing
    // them, so a caller must pass true together with moved and false with each other status.
    void append(const CleanupItem& item, bool ok, std::string note, CleanupMode mode,
                CleanupStatus status, std::string trash_location = {}) {
        CleanupResult result;
        result.trash_location = std::move(trash_location);
        result.item = item;
        result.ok = ok;
        result.note = std::move(note);
        result.cleanup_mode = mode;
        result.status = status;
        results_.push_back(std::move(result));
    }

    // Refused by the gate, before the run's moves or right before its own move.
    void append_blocked(const CleanupItem& item, std::string note) {
        append(item, false, std::move(note), CleanupMode::validation_blocked,
               CleanupStatus::blocked);
    }

    // A confirmed move whose source is still there is not counted as moved.
    void append_confirmed(const CleanupItem& item, const std::string& note, CleanupMode mode,
                          std::string trash_location = {}) {
        if (path_exists(path_from_text(item.path))) {
            // The Trash location is dropped here because the item has not left its place, and the
            // prefix keeps the transfer's own note readable after the reason.
            append(item, false, NOTE_STILL_IN_PLACE_PREFIX + note, mode, CleanupStatus::failed);
        } else {
            append(item, true, note, mode, CleanupStatus::moved, std::move(trash_location));
        }
    }

    // Earlier moves can take minutes (Windows prompts wait for the user), so the full gate
    // runs again right before each request.
    OkNote revalidate(const CleanupItem& item) {
        // Uses the same gate and the same scan root as the first pass, so an item must meet the
        // same conditions at both moments.
        return validate_cleanup_candidate(item, scan_root_);
    }

    // Decides what a vanished source means. The flag is true only when an earlier batch request
    // may have taken the item; then it counts as moved. Otherwise this run can't claim the move,
    // and the item is recorded as failed.
    void append_missing(const CleanupItem& item, CleanupMode mode, bool allow_missing_as_moved) {
        if (allow_missing_as_moved) {
            append(item, true, NOTE_GONE_TAKEN_BY_BATCH, mode, CleanupStatus::moved);
        } else {
            append(item, false, NOTE_GONE_BEFORE_MOVE, mode, CleanupStatus::failed);
        }
    }

    // Moves one item and appends exactly one result on each path that returns normally. Existence
    // is checked first, then the gate, then the request is made, and the answer is weighed against
    // the disk where it leaves doubt.
    void move_item_with_skip_semantics(const CleanupItem& item, CleanupMode mode,
                                       bool allow_missing_as_moved) {
        const fs::path path = path_from_text(item.path);
        if (!path_exists(path)) {
            append_missing(item, mode, allow_missing_as_moved);
            return;
        }
        if (const OkNote check = revalidate(item); !check.ok) {
            // The gate may have refused the item because it disappeared after the check above.
            // Looking again separates a real refusal, recorded as blocked, from a missing source.
            if (path_exists(path)) {
                append_blocked(item, check.note);
            } else {
                append_missing(item, mode, allow_missing_as_moved);
            }
            return;
        }
        // The scan root goes along with the request, so the transfer can still answer outside_root
        // after the gate has agreed. That answer is recorded as blocked, like a refusal by the
        // gate.
        const MoveOutcome moved = transfer_.move_one(path, scan_root_);
        switch (moved.answer) {
            case MoveAnswer::moved:
                append_confirmed(item, moved.note, mode, moved.trash_location);
                return;
            case MoveAnswer::outside_root:
                append_blocked(item, moved.note);
                return;
            case MoveAnswer::missing:
                append_missing(item, mode, allow_missing_as_moved);
                return;
            case MoveAnswer::declined:
                // A declined request may still have taken effect, so the disk decides: a source
                // still in place is skipped, one that is gone counts as moved.
                if (path_exists(path)) {
                    append(item, false, NOTE_SKIPPED_PREFIX + moved.note, mode,
                           CleanupStatus::skipped);
                } else {
                    append(item, true, NOTE_GONE_AFTER_ABORT_PREFIX + moved.note, mode,
                           CleanupStatus::moved);
                }
                return;
            case MoveAnswer::failed:
            // Both answers leave the switch and end as failed with the transfer's note. The disk
            // is not looked at again for them.
            case MoveAnswer::not_issued:
                break;
        }
        append(item, false, moved.note, mode, CleanupStatus::failed);
    }

    // Moves the items in order and returns how many it handled, so a batch run can add that to its
    // own count. base is the number already handled before this call: with base 50 and total 120,
    // the first item is shown as 51 of 120.
    std::uint64_t run_one_by_one(const std::vector<CleanupItem>& items, CleanupMode mode,
                                 const std::string& stage, std::uint64_t base, std::uint64_t total,
                                 bool allow_missing_as_moved) {
        for (std::size_t j = 0; j < items.size(); ++j) {
            progress(base + j + 1, std::max<std::uint64_t>(1, total), items[j].path, stage);
            move_item_with_skip_semantics(items[j], mode, allow_missing_as_moved);
        }
        return items.size();
    }

    // Records why a batch turned into single moves. chunk_index counts from 1 because callers pass
    // k + 1, chunk_size is the size before the gate, and retry_count is the number of items now
    // tried singly.
    void log_fallback(std::size_t chunk_index, std::size_t chunk_size, std::size_t retry_count,
                      const std::string& note) {
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["chunk_index"] = chunk_index;
        payload["chunk_size"] = chunk_size;
        payload["retry_count"] = retry_count;
        payload["note"] = note;
        log_safely(hooks_.log_event, EventKind::cleanup_batch_fallback, payload);
    }

    // Moves the items chunk by chunk, with one request per chunk. Each chunk raises handled by
    // exactly its own size, whether its items are refused, missing, moved or retried, so the
    // progress ends at total. A chunk that can't be completed as a batch falls back to single
    // moves before the next chunk starts.
    void run_batched(const std::vector<CleanupItem>& validated) {
        const std::uint64_t total = validated.size();
        const auto chunks = chunked(validated, CLEANUP_BATCH_CHUNK_SIZE);
        std::uint64_t handled = 0;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const auto& chunk = chunks[k];
            const std::string detail = "Batch " + format_count(k + 1) + " of " +
                                       format_count(chunks.size()) + " (" +
                                       format_count(chunk.size()) + " top-level target(s))";
            progress(handled, total, detail, STAGE_MOVE_BATCH);

            std::vector<CleanupItem> existing;
            for (const auto& item : chunk) {
                const bool exists = path_exists(path_from_text(item.path));
                // A missing item skips the gate and gets a default OkNote. This needs that default
                // to have ok false; otherwise the missing path would join the request.
                const OkNote check = exists ? revalidate(item) : OkNote{};
                if (check.ok) {
                    existing.push_back(item);
                } else if (exists && path_exists(path_from_text(item.path))) {
                    append_blocked(item, check.note);
                    ++handled;
                } else {
                    append(item, false, NOTE_GONE_BEFORE_BATCH, CleanupMode::batch_fallback,
                           CleanupStatus::failed);
                    ++handled;
                }
            }
            // Each item of this chunk already has its result, so no request with an empty path
            // list is made.
            if (existing.empty()) {
                progress(handled, total, detail, STAGE_BATCH_EMPTY);
                continue;
            }

            std::vector<fs::path> paths;
            paths.reserve(existing.size());
            for (const auto& item : existing) paths.push_back(path_from_text(item.path));
            // One answer covers the whole chunk and can't tell which items it holds for. The
            // branches below therefore go back to the disk or to single moves.
            const MoveOutcome batch = transfer_.move_batch(paths, scan_root_);

            if (batch.answer == MoveAnswer::moved) {
                for (const auto& item : existing) {
                    // Each source is still checked on its own: one that remains becomes failed and
                    // is not retried. No Trash location is passed, so batched results keep an
                    // empty one.
                    append_confirmed(item, batch.note, CleanupMode::batched);
                }
                handled += existing.size();
                progress(handled, total, detail, STAGE_MOVE_BATCH);
                continue;
            }

            if (move_request_touched_nothing(batch.answer)) {
                // The request was never made, so whatever is gone now was not moved by it.
                log_fallback(k + 1, chunk.size(), existing.size(), batch.note);
                // The last argument is false, so an item that disappears before its single move is
                // recorded as failed and not credited to the batch.
                handled += run_one_by_one(existing, CleanupMode::batch_fallback, STAGE_FALLBACK_ONE,
                                          handled, total, false);
                progress(handled, total, detail, STAGE_FALLBACK_COMPLETE);
                continue;
            }

            // The request may have moved part of the chunk: what is gone was taken by it.
            std::vector<CleanupItem> remaining;
            // Splits the chunk by what is still on disk. If 6 of 10 sources are gone, 6 are
            // recorded as moved and handled rises by 6, then the other 4 are retried and add the
            // rest.
            for (const auto& item : existing) {
                if (path_exists(path_from_text(item.path))) {
                    remaining.push_back(item);
                } else {
                    append(item, true, NOTE_GONE_AFTER_BATCH_PREFIX + batch.note,
                           CleanupMode::batch_fallback, CleanupStatus::moved);
                    ++handled;
                }
            }
            // When the batch took everything despite its answer, there is nothing to retry and no
            // fallback event is logged.
            if (!remaining.empty()) {
                log_fallback(k + 1, chunk.size(), remaining.size(), batch.note);
                // The last argument is true here: an item that was present a moment ago but is
                // gone at its own turn may have been taken by the same batch request, so it counts
                // as moved.
                handled += run_one_by_one(remaining, CleanupMode::batch_fallback,
                                          STAGE_FALLBACK_ONE, handled, total, true);
            }
            progress(handled, total, detail, STAGE_FALLBACK_COMPLETE);
        }
    }

    // Passed to both the gate and the transfer; empty when the run was given no root.
    std::optional<fs::path> scan_root_;
    RecycleTransfer& transfer_;
    const CleanupWorkerHooks& hooks_;
    // Grows in the order outcomes become known and is handed over by take_results.
    std::vector<CleanupResult> results_;
};

// Builds log records for one group of items that were not moved, hence the fixed false. Trimming
// removes the space at the end of the prefix when a result has no note.
std::vector<nlohmann::ordered_json> records_with_prefix(const std::vector<CleanupResult>& results,
                                                        const std::string& prefix,
                                                        const std::string& action) {
    std::vector<nlohmann::ordered_json> records;
    for (const auto& result : results) {
        records.push_back(
            cleanup_result_audit_record(result, false, trim_space(prefix + result.note), action));
    }
    return records;
}

nlohmann::ordered_json path_note_list(const std::vector<CleanupResult>& results) {
    // Created as an array on purpose: a default JSON value is null, so an empty group would
    // otherwise be logged as null instead of [].
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["path"] = result.item.path;
        entry["note"] = result.note;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

// Body of the worker thread. The arguments are taken by value so that the items, the transfer and
// the hooks stay alive for the whole run, which the worker's references depend on. No exception
// leaves it, since one escaping a std::thread would end the program.
void run_cleanup_worker(std::vector<CleanupItem> approved_items, std::optional<fs::path> scan_root,
                        std::shared_ptr<RecycleTransfer> transfer, CleanupWorkerHooks hooks) {
    CleanupRunOutcome outcome;
    // Declared outside the try block so that results gathered before an exception can still be
    // collected. Moves already made must reach the report even if a later item throws.
    std::optional<CleanupWorker> worker;
    try {
        if (!transfer) transfer = platform_recycle_transfer();
        worker.emplace(std::move(scan_root), *transfer, hooks);
        worker->run(approved_items);
    } catch (const std::exception& error) {
        outcome.unexpected_error = error.what();
    } catch (...) {
        outcome.unexpected_error = "unknown error";
    }
    // Empty results mean either that there was nothing to do or that the setup failed;
    // unexpected_error tells the two apart. After an error in mid-run the list can be shorter than
    // the approved one.
    if (worker) outcome.results = worker->take_results();
    try {
        // Called after errors too, so the receiver hears that the run has ended in either case.
        if (hooks.done) hooks.done(std::move(outcome));
    } catch (...) {
        // Nothing may leave the worker thread.
    }
}

// A total of 0 is shown as 1, so an empty run reads "0 of 1" and not "0 of 0".
std::string cleanup_progress_status_text(std::uint64_t current, std::uint64_t total,
                                         const std::string& stage) {
    return stage + ": " + format_count(current) + " of " +
           format_count(std::max<std::uint64_t>(1, total)) + "...";
}

// Forecasts the mode with the same rule the worker uses, but from the approved count and the
// platform's own transfer. Items refused by the gate later, or another transfer given to the run,
// can lead to a different mode.
CleanupMode planned_cleanup_mode(std::size_t approved_count) {
    return cleanup_uses_batches(platform_recycle_transfer()->batches(), approved_count)
               ? CleanupMode::batched
               : CleanupMode::detailed;
}

// Describes the selection before anything is moved. The warning text and planned mode come from
// the same helpers that serve the rest of the cleanup code.
nlohmann::ordered_json cleanup_preview_event_payload(
    const std::vector<CleanupItem>& approved_items) {
    const ItemSummary summary = summarize(approved_items);
    const std::uint64_t bytes = summary.total_bytes;
    const std::uint64_t review_or_caution = summary.review + summary.caution;
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    nlohmann::ordered_json preview_items = nlohmann::ordered_json::array();
    for (const auto& item : approved_items) {
        paths.push_back(item.path);
        // Passing no outcome leaves "ok" and "result" out of the record, and the preview action
        // marks it as a selection rather than a move.
        preview_items.push_back(
            cleanup_item_audit_record(item, std::nullopt, "", CLEANUP_ACTION_PREVIEW));
    }
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["selected_count"] = approved_items.size();
    payload["selected_bytes"] = bytes;
    payload["review_or_caution_count"] = review_or_caution;
    payload["recycle_warning"] = recycle_bin_size_warning_for_items(approved_items);
    payload["planned_cleanup_mode"] =
        cleanup_mode_text(planned_cleanup_mode(approved_items.size()));
    payload["paths"] = std::move(paths);
    payload["preview_items"] = std::move(preview_items);
    return payload;
}

// Lists what stayed behind, or returns an empty string when the three groups are empty. Groups are
// joined in the order skipped, blocked, failed before the cut, so with 12 or more skipped items
// the failed ones appear only in the "more" count.
std::string cleanup_not_moved_warning(const std::vector<CleanupResult>& skipped,
                                      const std::vector<CleanupResult>& blocked,
                                      const std::vector<CleanupResult>& failed) {
    constexpr std::size_t SHOWN = 12;
    // Holds pointers into the caller's vectors to avoid copying results; they are used within this
    // call only.
    std::vector<std::pair<std::string, const CleanupResult*>> entries;
    for (const auto& r : skipped) entries.emplace_back(CLEANUP_STATUS_SKIPPED, &r);
    for (const auto& r : blocked) entries.emplace_back(CLEANUP_STATUS_BLOCKED, &r);
    for (const auto& r : failed) entries.emplace_back(CLEANUP_STATUS_FAILED, &r);
    if (entries.empty()) return "";
    std::string details;
    for (std::size_t i = 0; i < entries.size() && i < SHOWN; ++i) {
        if (i > 0) details += "\n";
        details += "\xE2\x80\xA2 " + entries[i].first + ": " + entries[i].second->item.path + ": " +
                   entries[i].second->note;
    }
    // With 15 entries, 12 lines are shown and the last one reads "...and 3 more."; with exactly 12
    // the line is left out.
    if (entries.size() > SHOWN) {
        details += "\n...and " + std::to_string(entries.size() - SHOWN) + " more.";
    }
    return "Cleanup completed with items that were not moved. Clearvane logged them and left those "
           "source paths unchanged when possible:\n\n" +
           details;
}

// Turns the results into the final summary. The order of steps matters: grouping feeds everything
// else, and the manifest comes before the closing log event because that event carries its paths.
// A manifest failure is reported in the summary and does not stop the rest.
CleanupFinishSummary finish_cleanup_results(const std::vector<CleanupResult>& results,
                                            const std::optional<fs::path>& scan_root,
                                            const CleanupEventLogger& logger,
                                            const CleanupManifestWriter& write_manifest) {
    CleanupFinishSummary summary;
    for (const auto& result : results) {
        switch (cleanup_status_for_result(result)) {
            case CleanupStatus::moved:
                summary.moved.push_back(result);
                // Only moved items add to the bytes and to moved_paths, so sizes of items left
                // behind are not reported as freed.
                summary.bytes_moved += result.item.size_bytes;
                summary.moved_paths.push_back(result.item.path);
                break;
            case CleanupStatus::skipped:
                summary.skipped.push_back(result);
                break;
            case CleanupStatus::blocked:
                summary.blocked.push_back(result);
                break;
            case CleanupStatus::failed:
                summary.failed.push_back(result);
                break;
        }
    }

    try {
        // An empty writer selects the standard manifest writer. Both get the full ungrouped list,
        // so the manifest keeps the order in which outcomes were recorded.
        const CleanupManifestPaths paths = write_manifest
                                               ? write_manifest(results, scan_root)
                                               : write_cleanup_manifest(results, scan_root);
        summary.manifest_json = path_to_text(paths.json);
        summary.manifest_csv = path_to_text(paths.csv);
    } catch (const std::exception& error) {
        summary.manifest_error = error.what();
    } catch (...) {
        summary.manifest_error = "unknown error";
    }
    if (!summary.manifest_error.empty()) {
        // The JSON path may already be set when turning the CSV path into text throws. Clearing
        // both keeps the summary from naming a manifest next to an error.
        summary.manifest_json.clear();
        summary.manifest_csv.clear();
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["error"] = summary.manifest_error;
        log_safely(logger, EventKind::manifest_error, payload);
    }

    summary.status_text = "Cleanup complete. Moved " + format_count(summary.moved.size()) +
                          " item(s), " + format_bytes_unsigned(summary.bytes_moved) + ", to " +
                          recycle_bin_name() + ". " + format_count(summary.skipped.size()) +
                          " skipped, " + format_count(summary.blocked.size()) + " blocked, " +
                          format_count(summary.failed.size()) + " failed.";

    // Built on demand because the list is needed twice, for the single events and for the closing
    // payload. Moved items keep their note as it is, while the other groups get a prefix.
    auto moved_records = [&] {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& result : summary.moved) {
            list.push_back(
                cleanup_result_audit_record(result, true, result.note, CLEANUP_ACTION_MOVED));
        }
        return list;
    };
    const auto skipped_records =
        records_with_prefix(summary.skipped, "Skipped; no change made. ", CLEANUP_ACTION_SKIPPED);
    const auto blocked_records =
        records_with_prefix(summary.blocked, "Blocked; no change made. ", CLEANUP_ACTION_BLOCKED);
    const auto failed_records =
        records_with_prefix(summary.failed, "Failed; no confirmed change. ", CLEANUP_ACTION_FAILED);

    // One event per item is logged first, moved items before the rest, and the closing event
    // follows. Each call is guarded separately, so one event that can't be written doesn't hold
    // back the next.
    for (const auto& record : moved_records()) log_safely(logger, EventKind::cleanup_item, record);
    for (const auto* group : {&skipped_records, &blocked_records, &failed_records}) {
        for (const auto& record : *group) log_safely(logger, EventKind::cleanup_item, record);
    }

    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["moved_count"] = summary.moved.size();
    payload["skipped_count"] = summary.skipped.size();
    payload["blocked_count"] = summary.blocked.size();
    payload["failed_count"] = summary.failed.size();
    payload["bytes_removed"] = summary.bytes_moved;
    payload["cleanup_mode"] = cleanup_mode_summary_for_results(results);
    payload["manifest_json"] = summary.manifest_json;
    payload["manifest_csv"] = summary.manifest_csv;
    payload["moved_items"] = moved_records();
    // The same records as in the single events are repeated here, so the closing event can be read
    // on its own.
    payload["skipped_items"] = skipped_records;
    payload["blocked_items"] = blocked_records;
    payload["failed_items"] = failed_records;
    payload["moved_paths"] = summary.moved_paths;
    payload["skipped"] = path_note_list(summary.skipped);
    payload["blocked"] = path_note_list(summary.blocked);
    payload["failed"] = path_note_list(summary.failed);
    log_safely(logger, EventKind::cleanup, payload);

    summary.warning_text =
        cleanup_not_moved_warning(summary.skipped, summary.blocked, summary.failed);
    return summary;
}

// Drops moved items from a list and keeps the others in their order. Paths are compared as exact
// text, so a path that differs in case or separators stays, and duplicates of a moved path all go.
// The set keeps each lookup short when both lists are long.
void remove_moved_items(std::vector<CleanupItem>& items,
                        const std::vector<std::string>& moved_paths) {
    const std::set<std::string> moved(moved_paths.begin(), moved_paths.end());
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const CleanupItem& item) { return moved.count(item.path) > 0; }),
                items.end());
}

}  // namespace clearvane
