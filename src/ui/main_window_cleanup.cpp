// The window's side of a cleanup run: the preview, the progress window and the summary.
#include <utility>

#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>

#include "cleanup/run.hpp"
#include "core/text.hpp"
#include "platform/path_text.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/cleanup_progress_dialog.hpp"
#include "ui/crash_handler.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/cleanup_controller.hpp"
#include "ui_core/qt_text.hpp"
#include "ui_core/worker_channel.hpp"

namespace clearvane::ui {

namespace {

// A busy pointer while the preview validates every item on this thread.
class BusyPointer {
  public:
    // Qt keeps override cursors on a stack, so this push needs exactly one matching pop. The
    // destructor does it, also when building the preview throws.
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would run the destructor a second time and pop a cursor that it had not pushed.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

// The member is a QPointer, so callers get null once the dialog is gone, not a dangling pointer.
CleanupProgressDialog* ClearvaneApp::cleanup_progress_dialog() const {
    return cleanup_progress_dialog_;
}

CleanupCompleteDialog* ClearvaneApp::last_cleanup_complete_dialog() const {
    return last_cleanup_complete_dialog_;
}

// Ties the run's three signals to the window. The inner lambdas capture the signal's arguments by
// reference, so dispatch has to run them before it returns; queueing them for later would leave
// the references dangling.
void ClearvaneApp::connect_cleanup_controller() {
    connect(cleanup_, &CleanupController::progress, this,
            [this](quint64 current, quint64 total, const QString& detail, const QString& stage) {
                channel_->dispatch("cleanup_progress",
                                   [&] { update_cleanup_progress(current, total, detail, stage); });
            });
    connect(cleanup_, &CleanupController::finished, this,
            [this](const CleanupFinishSummary& summary, const QString& unexpected_error) {
                channel_->dispatch("cleanup_done",
                                   [&] { finish_cleanup(summary, unexpected_error); });
            });
    connect(cleanup_, &CleanupController::finish_failed, this,
            [this](const QString& type_name, const QString& message) {
                // finish_cleanup does not run on this path, so the progress window and the bar are
                // put away here before the failure is reported.
                end_cleanup_display();
                channel_->report_failure("cleanup_done", type_name.toStdString(),
                                         message.toStdString());
            });
}

void ClearvaneApp::start_cleanup() {
    // The button is disabled for the whole run; the shortcut must find it unavailable too.
    if (cleanup_running()) return;
    // A copy of the marked items, so the preview works on its own list while the table keeps its
    // marks until take_marks below.
    const std::vector<CleanupItem> selected = selected_items();
    if (selected.empty()) {
        dialogs_->show_info(this, QStringLiteral("Select at least one item first."));
        return;
    }
    // Stays empty when there is no last scan root. The preview and the run get the same value, so
    // both judge the items against one root.
    std::optional<std::filesystem::path> root;
    if (last_scan_root_) root = path_from_text(*last_scan_root_);

    bool confirmed = false;
    std::vector<CleanupItem> approved;
    {
        // The optional lets the pointer be dropped halfway through the block: it covers the
        // preview's construction, and reset() restores the normal cursor before the user has to
        // work in the dialog.
        std::optional<BusyPointer> busy(std::in_place);
        CleanupPreviewDialog preview(this, *dialogs_, selected, root);
        busy.reset();
        dialogs_->run_modal(preview);
        // The answer, the approved items and the marks are all read before the block ends, because
        // the preview is a local object and is destroyed there.
        confirmed = preview.confirmed();
        approved = preview.result_items();
        // The preview's checks are the table's marks: unchecked rows stay unchecked after an
        // approval, and Cancel has put every mark back as it was.
        std::vector<CleanupItem> rows;
        for (const auto& row : preview.session().rows()) rows.push_back(row.item);
        model_->state().take_marks(rows);
    }
    // Runs before the confirmed check, so the table reflects the marks just taken after a cancel
    // as well as after an approval.
    apply_filter();
    if (!confirmed) {
        set_status(
            QStringLiteral("Cleanup cancelled during dry-run preview. No files were changed."));
        return;
    }
    if (approved.empty()) {
        dialogs_->show_info(this, QStringLiteral("No valid checked items were selected."));
        return;
    }

    std::uint64_t bytes = 0;
    // A saturating sum stops at the largest value, so a huge total cannot wrap round and show as a
    // small one.
    for (const CleanupItem& item : approved) bytes = add_saturating(bytes, item.size_bytes);
    // Taken before std::move hands the vector to the controller; afterwards its size could no
    // longer be relied on.
    const std::size_t count = approved.size();
    // The buttons, the status and the progress window change after a successful start, so a
    // refused one leaves nothing to undo.
    if (!cleanup_->start(std::move(approved), root)) return;
    scan_button_->setEnabled(false);
    cleanup_button_->setEnabled(false);
    set_status(QStringLiteral("Revalidating approved preview items before requesting %1 moves...")
                   .arg(recycle_bin_text()));
    // A range of 0 to 0 makes QProgressBar show a moving busy bar. end_cleanup_display sets it
    // back to 0 to 1.
    progress_->setRange(0, 0);
    cleanup_progress_dialog_ = new CleanupProgressDialog(this, *dialogs_, count, bytes);
}

void ClearvaneApp::update_cleanup_progress(std::uint64_t current, std::uint64_t total,
                                           const QString& path_text, const QString& stage) {
    const QString shown_stage = stage.isEmpty() ? QStringLiteral("Moving") : stage;
    // Progress may arrive when no dialog is open; the status line below is still updated then.
    if (cleanup_progress_dialog_ != nullptr) {
        cleanup_progress_dialog_->update_progress(static_cast<std::int64_t>(current),
                                                  static_cast<std::int64_t>(total), path_text,
                                                  shown_stage);
    }
    set_status(qtext(cleanup_progress_status_text(current, total, shown_stage.toStdString())));
}

// Shared by the normal finish and the failed one. A second call is harmless: the dialog pointer is
// null by then and the remaining lines set the same idle state again.
void ClearvaneApp::end_cleanup_display() {
    if (cleanup_progress_dialog_ != nullptr) {
        try {
            cleanup_progress_dialog_->finish();
        } catch (...) {
            // A window that cannot close must not hold up the summary.
        }
        cleanup_progress_dialog_->deleteLater();
        // deleteLater leaves the object alive until the event loop runs again, so the QPointer
        // would not be null yet. Clearing it by hand keeps a late progress update away from the
        // finished dialog.
        cleanup_progress_dialog_ = nullptr;
    }
    // A scan uses the same bar and button. While one is running its display is left alone and the
    // scan button stays disabled.
    if (!scan_running()) {
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
    scan_button_->setEnabled(!scan_running());
}

void ClearvaneApp::finish_cleanup(const CleanupFinishSummary& summary,
                                  const QString& unexpected_error) {
    end_cleanup_display();
    // Rows leave the table by moved path, so skipped, blocked and failed items remain for another
    // try.
    model_->update([&](ResultsState& results) { results.remove_moved(summary.moved_paths); });
    apply_filter();
    set_status(qtext(summary.status_text));

    CleanupCompleteCounts counts;
    counts.moved = summary.moved.size();
    counts.skipped = summary.skipped.size();
    counts.blocked = summary.blocked.size();
    counts.failed = summary.failed.size();
    counts.bytes_moved = summary.bytes_moved;
    CleanupCompleteActions actions;
    actions.open_recycle_bin = [this] { open_recycle_bin(); };
    actions.open_manifests = [this] { open_manifests_folder(); };
    actions.open_activity_log = [this] { open_activity_log(); };
    actions.rescan_workspace = [this] { start_scan(); };
    // The manifest text is copied into the lambda because summary is a reference that may be gone
    // when the user clicks the button.
    actions.open_restore = [this, manifest = qtext(summary.manifest_json)] {
        open_restore_window(manifest);
    };
    auto* complete = new CleanupCompleteDialog(this, counts, qtext(summary.manifest_json),
                                               qtext(summary.manifest_csv), std::move(actions));
    std::vector<CleanupItem> moved_items;
    for (const CleanupResult& result : summary.moved) moved_items.push_back(result.item);
    complete->set_freed_text(qtext(frees_sentence(moved_items, true)));
    last_cleanup_complete_dialog_ = complete;

    if (!summary.warning_text.empty()) dialogs_->show_warning(this, qtext(summary.warning_text));
    if (!unexpected_error.isEmpty()) {
        dialogs_->show_error(this, QStringLiteral("Cleanup stopped before every approved item was "
                                                  "handled:\n\n") +
                                       unexpected_error +
                                       QStringLiteral("\n\nItems without a result stay in the "
                                                      "table. Check the Recycle Bin/Trash and "
                                                      "the Activity Log before trying again."));
    }
}

}  // namespace clearvane::ui
