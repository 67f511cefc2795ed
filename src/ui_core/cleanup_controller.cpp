/*
 * Holds the user's choices in a dry-run preview and then carries out the approved clean-up. The
 * session validates each item once and derives its texts and the approved list from those stored
 * answers. The controller takes such a list in start() and runs the worker on a background thread,
 * whose hooks only post to the channel; apply_outcome() then finishes the results and emits the
 * closing signal. `running_` spans that whole path and keeps a second run from starting.
 */
#include "ui_core/cleanup_controller.hpp"

#include <exception>
#include <typeinfo>
#include <utility>

#include "cleanup/results.hpp"
#include "cleanup/validation.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "storage/activity_log.hpp"
#include "ui_core/results_state.hpp"

namespace clearvane::ui {

namespace {

// The UTF-8 bytes of the bullet with a space on each side, the same separator at which
// FittingLabel splits a text.
const std::string BULLET = " \xE2\x80\xA2 ";

}  // namespace

CleanupPreviewSession::CleanupPreviewSession(std::vector<CleanupItem> selected,
                                             std::optional<std::filesystem::path> scan_root) {
    rows_.reserve(selected.size());
    for (CleanupItem& item : selected) {
        Row row;
        // Saved before validation can clear the check, so restore_selection() brings back the
        // caller's original choice.
        row.selected_at_open = item.selected;
        const OkNote check = validate_cleanup_candidate(item, scan_root);
        row.valid = check.ok;
        row.note = check.note;
        if (!row.valid) item.selected = false;
        // The item is moved only after validation has read it; `item` must not be used below this
        // line.
        row.item = std::move(item);
        rows_.push_back(std::move(row));
    }
}

std::string CleanupPreviewSession::toggle(std::size_t row) {
    // A row out of range changes nothing and returns the same empty text as a successful flip,
    // whereas safety_text() and detail_text() throw for it.
    if (row >= rows_.size()) return "";
    Row& r = rows_[row];
    if (!r.valid) return "This item is blocked and cannot be selected:\n\n" + r.note;
    r.item.selected = !r.item.selected;
    return "";
}

void CleanupPreviewSession::select_all_valid() {
    for (Row& r : rows_) r.item.selected = r.valid;
}

void CleanupPreviewSession::deselect_all() {
    for (Row& r : rows_) r.item.selected = false;
}

void CleanupPreviewSession::restore_selection() {
    // This can check a blocked row again, which is why summary_text() and approved_items() test
    // `valid` as well as the check.
    for (Row& r : rows_) r.item.selected = r.selected_at_open;
}

std::string CleanupPreviewSession::summary_text() const {
    std::uint64_t checked = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocked = 0;
    for (const Row& r : rows_) {
        // Blocked rows are counted first and never add to the size. One checked, one unchecked and
        // one blocked row read as 1 checked and 1 blocked; the unchecked one appears in neither
        // count.
        if (!r.valid) {
            ++blocked;
        } else if (r.item.selected) {
            ++checked;
            bytes = add_saturating(bytes, r.item.size_bytes);
        }
    }
    return "Dry-run result: " + format_count(checked) + " checked item(s), " +
           format_bytes_unsigned(bytes) + " selected" + BULLET + format_count(blocked) +
           " blocked by safety checks";
}

std::string CleanupPreviewSession::safety_text(std::size_t row) const {
    const Row& r = rows_.at(row);
    if (!r.valid) return "Blocked";
    return r.item.long_path_warning ? "Long path" : "Ready";
}

std::string CleanupPreviewSession::detail_text(std::size_t row) const {
    const Row& r = rows_.at(row);
    const CleanupItem& item = r.item;
    std::string length = "Path length: " + format_count(item.longest_path_chars) + " chars";
    if ((item.long_path_warning || item.long_path_truncated) && !item.long_path_note.empty()) {
        length += BULLET + item.long_path_note;
    }
    return (r.valid ? "Ready to move to " + recycle_bin_name() : std::string("Blocked")) + ": " +
           r.note + "\n" + item.category + BULLET + risk_text(item.risk) + BULLET +
           item_kind_text(item.item_type) + BULLET + item.size_text() + "\n" + length +
           "\nPath: " + item.path;
}

std::string CleanupPreviewSession::frees_text() const {
    return frees_sentence(approved_items(), false);
}

std::vector<CleanupItem> CleanupPreviewSession::approved_items() const {
    std::vector<CleanupItem> approved;
    for (const Row& r : rows_) {
        if (r.valid && r.item.selected) approved.push_back(r.item);
    }
    return approved;
}

CleanupController::CleanupController(QObject* parent) : QObject(parent) {}

CleanupController::~CleanupController() = default;

bool CleanupController::start(std::vector<CleanupItem> approved,
                              std::optional<std::filesystem::path> scan_root) {
    if (running_ || approved.empty()) return false;
    // Built while `approved` is still intact, as the list is moved into the worker below. An
    // exception here leaves the controller idle.
    const nlohmann::ordered_json payload = cleanup_preview_event_payload(approved);
    try {
        if (log_event_) {
            log_event_(EventKind::cleanup_preview, payload);
        } else {
            log_event(EventKind::cleanup_preview, payload);
        }
    } catch (...) {
        // The approval stands even when the activity log cannot be written.
    }

    // The worker reports through the channel this controller owns: a handler runs only while
    // the channel, and with it the controller, exists.
    CleanupWorkerHooks hooks;
    hooks.progress = [this, link = channel_.link()](std::uint64_t current, std::uint64_t total,
                                                    const std::string& detail,
                                                    const std::string& stage) {
        // The text arguments are references valid only during this call, so the posted function
        // carries copies.
        link->post("cleanup_progress", [this, current, total, detail, stage] {
            emit progress(current, total, QString::fromStdString(detail),
                          QString::fromStdString(stage));
        });
    };
    hooks.done = [this, link = channel_.link()](CleanupRunOutcome outcome) {
        link->post("cleanup_done",
                   [this, outcome = std::move(outcome)] { apply_outcome(outcome); });
    };
    // The worker gets the same logger, so a replacement must cope with calls from the background
    // thread as well as this one.
    hooks.log_event = log_event_;

    // Set before the thread starts, so the run already counts as active when its first message
    // arrives.
    running_ = true;
    // A copy, because the worker takes the original and apply_outcome() needs the folder after it
    // has ended.
    run_root_ = scan_root;
    // A background thread: it holds only copies and the relay, never the window.
    threads_.start([approved = std::move(approved), scan_root = std::move(scan_root),
                    transfer = transfer_, hooks = std::move(hooks)]() mutable {
        run_cleanup_worker(std::move(approved), std::move(scan_root), transfer, std::move(hooks));
    });
    return true;
}

// Each path clears `running_` before it emits, so a slot may call start() again directly from the
// signal. One outcome leads to either finished or finish_failed, not both.
void CleanupController::apply_outcome(const CleanupRunOutcome& outcome) {
    CleanupFinishSummary summary;
    try {
        summary = finish_cleanup_results(outcome.results, run_root_, log_event_, write_manifest_);
    } catch (const std::exception& error) {
        running_ = false;
        // Catching by reference keeps the thrown type, so this names the actual exception class in
        // the compiler's own spelling.
        emit finish_failed(QString::fromLatin1(typeid(error).name()),
                           QString::fromStdString(error.what()));
        return;
    } catch (...) {
        running_ = false;
        emit finish_failed(QStringLiteral("unknown exception"), QString());
        return;
    }
    running_ = false;
    emit finished(summary, QString::fromStdString(outcome.unexpected_error));
}

}  // namespace clearvane::ui
