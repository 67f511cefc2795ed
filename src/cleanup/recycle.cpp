/*
 * Moves paths to the Windows Recycle Bin or the desktop Trash and turns each answer into a flag, a
 * note and a MoveAnswer. A shell move goes through fixed steps: the path exists, its parent
 * resolves, it lies inside the scan root, it is still in place, and only then is the shell asked;
 * a refusal at one step ends the move. The Trash route checks the root when one is given and then
 * calls the installed function. The transfer classes put both routes behind one interface. The
 * Trash function and the last-step hook are process-wide, each guarded by its own mutex and copied
 * out before use.
 */
#include "cleanup/recycle.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>

#include "core/text.hpp"
#include "platform/file_status.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// Function-local statics are built on first use, so a setter works even when it is called while
// other files' globals are still being initialised.
std::mutex& trash_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the slot without locking; the caller must hold trash_mutex() for as long as it uses the
// reference.
TrashFunction& trash_slot() {
    static TrashFunction trash;
    return trash;
}

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The same rule as for the Trash slot, here with hook_mutex().
LastStepHook& hook_slot() {
    static LastStepHook hook;
    return hook;
}

// Absolute form with "." and ".." removed and the parent's links resolved. The last
// component is kept as it stands, so a link that took the place of a validated
// folder is moved itself and never the place it points at.
fs::path resolve_for_move(const fs::path& path) {
    // Normalising works on the text alone and follows no link: "/scan/x/../old/" becomes
    // "/scan/old/".
    const fs::path absolute = fs::absolute(path).lexically_normal();
    fs::path name = absolute.filename();
    fs::path parent = absolute.parent_path();
    // A trailing separator leaves the file name empty. "/scan/old/" has the parent "/scan/old", so
    // one more step gives the name "old" and the parent "/scan".
    if (name.empty()) {
        name = parent.filename();
        parent = parent.parent_path();
    }
    // Still empty means a bare root such as "/", which has no last component to keep.
    if (name.empty()) return fs::canonical(absolute);
    // Throws when the parent does not exist. The shell moves report that as not_issued, the Trash
    // move as failed.
    fs::path resolved_parent = fs::canonical(parent);
    // The system's own final spelling, the form the last check compares against.
    if (is_windows()) resolved_parent = resolve_non_strict(resolved_parent);
    return resolved_parent / name;
}

std::string error_text(const std::exception& error) {
    // what() of a filesystem_error also carries the operation and the paths; the code's message is
    // just the system's reason, which reads better in a note.
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&error)) {
        return fs_error->code().message();
    }
    return error.what();
}

}  // namespace

bool note_indicates_windows_abort(const std::string& note) {
    // Markers must be lower case, since the note is lowered before the search. They match anywhere
    // in it, so "cancel" also finds "Cancellation".
    static const char* const MARKERS[] = {"aborted",
                                          "abort",
                                          "cancel",
                                          "canceled",
                                          "cancelled",
                                          "error code 1223",
                                          "error_cancelled",
                                          "operation canceled",
                                          "operation cancelled"};
    const std::string lower = ascii_lower(note);
    return std::any_of(std::begin(MARKERS), std::end(MARKERS),
                       [&](const char* marker) { return lower.find(marker) != std::string::npos; });
}

bool path_exists(const fs::path& path) {
    return safe_stat(path).has_value();
}

// declined and failed are left out because the shell may have moved part of a list before it
// stopped; after those, a path that is gone may well have been taken by the request.
bool move_request_touched_nothing(MoveAnswer answer) {
    return answer == MoveAnswer::missing || answer == MoveAnswer::outside_root ||
           answer == MoveAnswer::not_issued;
}

namespace {

// Leaves trash_location unset; the Trash move fills it in afterwards.
MoveOutcome outcome_of(bool ok, std::string note, MoveAnswer answer) {
    MoveOutcome outcome;
    outcome.ok = ok;
    outcome.note = std::move(note);
    outcome.answer = answer;
    return outcome;
}

// The path as the request will name it must still be inside the scan root: a parent that
// was swapped for a link since validation would otherwise carry the move elsewhere.
bool resolved_inside_root(const fs::path& resolved, const std::optional<fs::path>& scan_root) {
    // Without a scan root there is nothing to compare with, and every path passes.
    return !scan_root || path_within_root(resolved, *scan_root);
}

// The shell takes a path and resolves it again itself; all that can be done is to look once
// more right before the call, with the item opened in place, that nothing on the way changed.
bool still_where_resolved(const fs::path& resolved) {
    // The hook runs before the comparison, so a change made by the hook is there for the
    // comparison to catch.
    run_last_step_hook(resolved);
    return final_path_matches(resolved);
}

}  // namespace

void set_last_step_hook(LastStepHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    hook_slot() = std::move(hook);
}

void run_last_step_hook(const fs::path& path) {
    // The hook is copied under the lock and called outside it, so it may itself call
    // set_last_step_hook without deadlocking on the mutex.
    LastStepHook hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = hook_slot();
    }
    // Calling an empty std::function would throw bad_function_call.
    if (hook) hook(path);
}

MoveOutcome shell_move_single(const fs::path& path, const ShellDeleteFunction& shell,
                              const std::optional<fs::path>& scan_root) {
    if (!path_exists(path)) return outcome_of(false, "Path no longer exists.", MoveAnswer::missing);
    std::error_code ec;
    const bool is_folder = fs::is_directory(path, ec);
    // A directory test that ended in an error counts as "not a folder". An empty reason lets the
    // move go on. A block answers failed although the shell was not asked, so
    // move_request_touched_nothing is false for it.
    if (std::string reason = windows_recycle_long_path_block_reason(path, is_folder && !ec);
        !reason.empty()) {
        return outcome_of(false, std::move(reason), MoveAnswer::failed);
    }
    ShellDeleteOutcome outcome;
    // Covers resolving, both checks and the shell call: an exception from any of them becomes a
    // not_issued outcome instead of ending the run.
    try {
        const fs::path resolved = resolve_for_move(path);
        if (!resolved_inside_root(resolved, scan_root)) {
            return outcome_of(false, NOTE_OUTSIDE_SCAN_ROOT, MoveAnswer::outside_root);
        }
        if (!still_where_resolved(resolved)) {
            return outcome_of(false, NOTE_CHANGED_BEFORE_MOVE, MoveAnswer::outside_root);
        }
        outcome = shell({resolved});
    } catch (const std::exception& error) {
        return outcome_of(false, "Recycle Bin API failed: " + error_text(error),
                          MoveAnswer::not_issued);
    }
    // Without a call, the abort flag and the return code say nothing, so this test comes before
    // both.
    if (!outcome.called) {
        return outcome_of(false, "Recycle Bin API failed: " + outcome.error_text,
                          MoveAnswer::not_issued);
    }
    // Tested before the return code, because the shell can return 0 for an operation that was
    // aborted; the other order would report that as moved.
    if (outcome.any_operations_aborted) {
        return outcome_of(false,
                          "Operation aborted or canceled by Windows/user; Clearvane skipped this "
                          "item with no confirmed change.",
                          MoveAnswer::declined);
    }
    if (outcome.return_code == 0)
        return outcome_of(true, "Moved to Recycle Bin.", MoveAnswer::moved);
    // The cancel code means the same as the abort flag and is answered as declined; any other
    // non-zero code is failed.
    return outcome_of(
        false,
        "Recycle Bin API returned error code " + std::to_string(outcome.return_code) +
            "; no change was confirmed by Clearvane.",
        outcome.return_code == WINDOWS_ERROR_CANCELLED ? MoveAnswer::declined : MoveAnswer::failed);
}

// Every path must pass before anything is asked. With A, B and C where B is gone, the whole batch
// returns missing, A and C stay where they are, and the note names B.
MoveOutcome shell_move_batch(const std::vector<fs::path>& paths, const ShellDeleteFunction& shell,
                             const std::optional<fs::path>& scan_root) {
    std::vector<fs::path> resolved;
    resolved.reserve(paths.size());
    for (const auto& path : paths) {
        if (!path_exists(path)) {
            return outcome_of(false,
                              PRE_BATCH_MISSING_PREFIX +
                                  " path no longer exists before batch move: " + path_to_text(path),
                              MoveAnswer::missing);
        }
        try {
            resolved.push_back(resolve_for_move(path));
        } catch (const std::exception& error) {
            return outcome_of(false,
                              "Could not resolve path before batch move: " + path_to_text(path) +
                                  " (" + error_text(error) + ")",
                              MoveAnswer::not_issued);
        }
        if (!resolved_inside_root(resolved.back(), scan_root)) {
            return outcome_of(false, NOTE_OUTSIDE_SCAN_ROOT + " " + path_to_text(path),
                              MoveAnswer::outside_root);
        }
    }
    // An empty list is a success without a shell call.
    if (resolved.empty()) {
        return outcome_of(true, "No paths needed a Recycle Bin move.", MoveAnswer::moved);
    }
    // A pass of its own after all paths are resolved, which keeps the last look close to the
    // single request even for a long list. Each path added exactly one entry above, so index i
    // names the same item in both lists.
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        if (!still_where_resolved(resolved[i])) {
            return outcome_of(false, NOTE_CHANGED_BEFORE_MOVE + " " + path_to_text(paths[i]),
                              MoveAnswer::outside_root);
        }
    }
    ShellDeleteOutcome outcome;
    try {
        outcome = shell(resolved);
    } catch (const std::exception& error) {
        return outcome_of(false, "Batched Recycle Bin API failed: " + error_text(error),
                          MoveAnswer::not_issued);
    }
    if (!outcome.called) {
        return outcome_of(false, "Batched Recycle Bin API failed: " + outcome.error_text,
                          MoveAnswer::not_issued);
    }
    // The retry named in the note is the caller's work. One answer stands for the whole list, so
    // the caller has to look at each path to learn which ones are gone.
    if (outcome.any_operations_aborted) {
        return outcome_of(false,
                          "Batched operation aborted or canceled; Clearvane will retry remaining "
                          "existing targets one by one so skipped items do not stop the whole "
                          "cleanup.",
                          MoveAnswer::declined);
    }
    if (outcome.return_code == 0) {
        return outcome_of(true,
                          "Moved " + format_count(resolved.size()) +
                              " target(s) to Recycle Bin in one batched request.",
                          MoveAnswer::moved);
    }
    return outcome_of(
        false,
        "Batched Recycle Bin API returned error code " + std::to_string(outcome.return_code) +
            "; Clearvane will try safe fallback for this chunk.",
        outcome.return_code == WINDOWS_ERROR_CANCELLED ? MoveAnswer::declined : MoveAnswer::failed);
}

OkNote move_to_recycle_bin_windows(const fs::path& path) {
    if (!is_windows()) return {false, "Windows Recycle Bin API is only available on Windows."};
    // Returning an OkNote drops the MoveAnswer and keeps the flag and the note. No scan root is
    // passed, so the inside-root check does not apply on this route.
    return shell_move_single(path, shell_recycle_paths);
}

OkNote move_paths_to_recycle_bin_windows(const std::vector<fs::path>& paths) {
    if (!is_windows()) return {false, "Batched Recycle Bin moves are only available on Windows."};
    return shell_move_batch(paths, shell_recycle_paths);
}

void set_trash_function(TrashFunction trash) {
    std::lock_guard<std::mutex> lock(trash_mutex());
    trash_slot() = std::move(trash);
}

// Returns a copy, so a later set_trash_function does not change what a caller or a transfer
// already holds.
TrashFunction installed_trash_function() {
    std::lock_guard<std::mutex> lock(trash_mutex());
    return trash_slot();
}

MoveOutcome move_to_trash_with(const fs::path& path, const TrashFunction& trash,
                               const std::optional<fs::path>& scan_root) {
    if (!trash) return outcome_of(false, TRASH_UNAVAILABLE_NOTE, MoveAnswer::not_issued);
    try {
        // The resolved path serves this check only; the facility below gets the path as the caller
        // wrote it.
        if (scan_root && !resolved_inside_root(resolve_for_move(path), scan_root)) {
            return outcome_of(false, NOTE_OUTSIDE_SCAN_ROOT, MoveAnswer::outside_root);
        }
        TrashOutcome outcome = trash(path, scan_root);
        // Looked at before ok, and answered as outside_root, so that the refusal counts as having
        // touched nothing.
        if (outcome.refused) {
            return outcome_of(false, outcome.error_text, MoveAnswer::outside_root);
        }
        if (outcome.ok) {
            MoveOutcome moved = outcome_of(true, "Moved to Trash.", MoveAnswer::moved);
            moved.trash_location = std::move(outcome.location);
            return moved;
        }
        // Gives the failure a readable note when the facility supplied none.
        if (outcome.error_text.empty()) {
            return outcome_of(false, "The Trash move failed.", MoveAnswer::failed);
        }
        return outcome_of(false, outcome.error_text, MoveAnswer::failed);
    } catch (const std::exception& error) {
        // Answered as failed, not as not_issued: the facility may have thrown partway through a
        // move, so the file system cannot be assumed untouched.
        return outcome_of(false, error_text(error), MoveAnswer::failed);
    }
}

OkNote move_to_recycle_bin(const fs::path& path) {
    if (is_windows()) return move_to_recycle_bin_windows(path);
    // With no facility installed the function is empty, and the result is the unavailable note
    // rather than an exception.
    return move_to_trash_with(path, installed_trash_function());
}

MoveOutcome WindowsShellTransfer::move_one(const fs::path& path,
                                           const std::optional<fs::path>& scan_root) {
    return shell_move_single(path, shell_, scan_root);
}

MoveOutcome WindowsShellTransfer::move_batch(const std::vector<fs::path>& paths,
                                             const std::optional<fs::path>& scan_root) {
    return shell_move_batch(paths, shell_, scan_root);
}

MoveOutcome TrashTransfer::move_one(const fs::path& path,
                                    const std::optional<fs::path>& scan_root) {
    return move_to_trash_with(path, trash_, scan_root);
}

// cleanup_uses_batches is false for this transfer, as batches() is. A direct call moves nothing,
// and not_issued says so.
MoveOutcome TrashTransfer::move_batch(const std::vector<fs::path>& /*paths*/,
                                      const std::optional<fs::path>& /*scan_root*/) {
    return outcome_of(false, "Batched Recycle Bin moves are only available on Windows.",
                      MoveAnswer::not_issued);
}

bool cleanup_uses_batches(bool transfer_batches, std::size_t validated_count) {
    // Where the transfer batches, 24 validated items still go one by one and 25 go in batches.
    return transfer_batches && validated_count >= CLEANUP_BATCH_THRESHOLD;
}

std::shared_ptr<RecycleTransfer> platform_recycle_transfer() {
    if (is_windows()) return std::make_shared<WindowsShellTransfer>();
    return std::make_shared<TrashTransfer>(installed_trash_function());
}

}  // namespace clearvane
