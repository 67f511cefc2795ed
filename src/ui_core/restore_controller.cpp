/*
 * Holds the restore window's ticks and runs the restore itself. A session turns the planned
 * candidates into rows, describes the effect of the ticks and yields the approved paths. The
 * controller takes those paths, lets a worker move the items, and gets progress and results back
 * through its channel. Results are recorded in the posted handler rather than on the worker, and
 * the running flag spans the time from a successful start to that handler.
 */
#include "ui_core/restore_controller.hpp"

#include <exception>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"

namespace clearvane::ui {

RestoreSession::RestoreSession(CleanupRunInfo run, std::vector<RestoreCandidate> candidates)
    : run_(std::move(run)) {
    rows_.reserve(candidates.size());
    for (auto& candidate : candidates) {
        // Read before the move: a braced list is evaluated left to right, so asking inside it
        // would query a candidate already moved from.
        const bool restorable = candidate.restorable();
        rows_.push_back({std::move(candidate), restorable});
    }
}

bool RestoreSession::set_checked(std::size_t row, bool checked) {
    Row& r = rows_.at(row);
    // Only ticking can be refused; unticking is accepted for any row. A row number out of range
    // makes at() throw std::out_of_range.
    if (checked && !r.candidate.restorable()) return false;
    r.checked = checked;
    return true;
}

void RestoreSession::select_all_restorable() {
    for (Row& r : rows_) r.checked = r.candidate.restorable();
}

void RestoreSession::deselect_all() {
    for (Row& r : rows_) r.checked = false;
}

std::size_t RestoreSession::checked_count() const {
    std::size_t n = 0;
    for (const Row& r : rows_) n += r.checked ? 1 : 0;
    return n;
}

std::string RestoreSession::plan_text() const {
    std::uint64_t bytes = 0;
    std::size_t restorable = 0;
    std::size_t back = 0;
    for (const Row& r : rows_) {
        if (r.candidate.restorable()) ++restorable;
        if (r.candidate.state == RestoreState::restored) ++back;
        if (!r.checked) continue;
        // The size comes from the manifest record. A missing or non-unsigned value adds nothing,
        // so the total can be lower than what is moved, but the item is still counted.
        auto size = r.candidate.record.find("size_bytes");
        if (size != r.candidate.record.end() && size->is_number_unsigned()) {
            bytes += size->get<std::uint64_t>();
        }
    }
    const std::string& bin = recycle_bin_name();
    const std::size_t checked = checked_count();
    // The rows split into restorable, already back and the rest. With 10 rows, 6 restorable and 1
    // back, 3 are unavailable. The unsigned subtraction relies on no candidate being counted in
    // both of the first two groups.
    const std::size_t unavailable = rows_.size() - restorable - back;
    std::string text;
    if (checked == 0) {
        text = restorable == 0
                   ? "No item of this run is in the " + bin + " now: nothing can be restored."
                   : "No item is ticked: nothing will be restored.";
    } else {
        text = "Clearvane will move " + format_count(checked) + " ticked item(s), " +
               format_bytes_unsigned(bytes) + ", from the " + bin +
               " back to their original paths, recreating missing folders only inside the "
               "scanned folder.";
    }
    // Ticked rows are restorable ones, so the difference is the number left behind: 6 restorable
    // and 4 ticked leave 2. The comparison also keeps the unsigned subtraction from wrapping.
    if (restorable > checked) {
        text +=
            " " + format_count(restorable - checked) + " unticked item(s) stay in the " + bin + ".";
    }
    if (back > 0) text += " " + format_count(back) + " item(s) are back at their original paths.";
    if (unavailable > 0) {
        text += " " + format_count(unavailable) +
                " item(s) cannot be restored now and stay as they are (see their state).";
    }
    return text + " Nothing is overwritten and nothing is deleted.";
}

std::string RestoreSession::detail_text(std::size_t row) const {
    const RestoreCandidate& c = rows_.at(row).candidate;
    std::string text = restore_state_text(c.state) + ": " + c.state_note + "\nPath: " + c.path;
    if (c.entry && !c.entry->stored.empty()) {
        text += "\nIn the Trash as: " + path_to_text(c.entry->stored);
    }
    return text;
}

std::vector<std::string> RestoreSession::approved_paths() const {
    std::vector<std::string> paths;
    for (const Row& r : rows_) {
        // Checks the state again although set_checked() already refuses such rows, so the list
        // handed to the worker does not depend on the ticks alone.
        if (r.checked && r.candidate.restorable()) paths.push_back(r.candidate.path);
    }
    return paths;
}

RestoreController::RestoreController(QObject* parent) : QObject(parent) {
    // Qt needs the type registered by name to carry it through a queued connection of finished().
    qRegisterMetaType<clearvane::RestoreFinishSummary>();
}

std::unique_ptr<RecycleLocation> RestoreController::location() const {
    return make_location_ ? make_location_() : platform_recycle_location();
}

std::vector<RestoreCandidate> RestoreController::plan(const CleanupRunInfo& run) const {
    auto bin = location();
    return plan_restore(run, *bin);
}

bool RestoreController::start(const CleanupRunInfo& run, std::vector<std::string> approved_paths) {
    if (running_ || approved_paths.empty()) return false;
    // Set before the worker starts, so a second call is refused at once. The flag is a plain bool:
    // the worker body does not touch it, only this function and the posted handler write it. The
    // location is created here too, while the lambda is built, so a replaced factory runs on the
    // calling thread.
    running_ = true;
    // The worker owns its copies and its own view of the bin; it never sees the window. It
    // reports through the channel this controller owns, so a handler runs only while the
    // controller exists.
    threads_.start([this, link = channel_.link(), run, paths = std::move(approved_paths),
                    bin = std::shared_ptr<RecycleLocation>(location())] {
        std::vector<RestoreResult> results;
        try {
            results = restore_items(
                run, paths, *bin,
                [this, &link](std::uint64_t current, std::uint64_t total, const std::string& path) {
                    // The path is captured by value, because the reference belongs to the
                    // callback's caller and the handler runs later.
                    link->post("restore_progress", [this, current, total, path] {
                        emit progress(current, total, QString::fromStdString(path));
                    });
                });
        } catch (...) {
            // restore_items does not throw; should it, the results so far are none.
        }
        // Posted even when the worker caught an exception, with an empty result list; otherwise
        // the flag would stay set and later restores would be refused.
        link->post("restore_done", [this, run, results = std::move(results)] {
            RestoreFinishSummary summary;
            try {
                summary = finish_restore_results(run, results, log_event_, write_manifest_);
            } catch (const std::exception& error) {
                summary.warning_text =
                    std::string("Restore results could not be recorded: ") + error.what();
            }
            // Cleared before the signal, so a directly connected slot can already start the next
            // restore.
            running_ = false;
            emit finished(summary);
        });
    });
    return true;
}

}  // namespace clearvane::ui
