/*
 * Connects the workspace field, the saved-workspace list, the scan-mode combo and the scan buttons
 * to the settings store and the scanner. Settings handlers change store_ first, refresh the
 * widgets from it and then save through save_settings_reporting(). A scan runs from start_scan()
 * through plan_scan() to scan_->start(); its ScanOutcome arrives in on_scan_finished(), which
 * passes it to one of three finish functions. Each of those begins with set_scanning(false),
 * undoing the set_scanning(true) made at the start.
 */
#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/scan_modes.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "ui/detail_text.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

void ClearvaneApp::browse() {
    QString start = scan_root_entry_->text();
    // A blank field opens the chooser at the home folder. An empty answer from the chooser leaves
    // the field as it was.
    if (start.trimmed().isEmpty()) start = qstring_from_path(home_dir());
    const QString chosen = dialogs_->choose_folder(this, start);
    if (!chosen.isEmpty()) scan_root_entry_->setText(chosen);
}

// Writes the normalized list back into the settings before filling the combo, so combo row i and
// saved_workspaces[i] are the same entry. on_saved_workspace_selected() depends on that match.
void ClearvaneApp::refresh_saved_workspace_combo() {
    UserSettings& edit = store_.edit();
    edit.saved_workspaces = normalize_saved_workspaces(edit.saved_workspaces);
    const QString current = saved_workspace_combo_->currentText();
    // Clearing and refilling move the current index. With signals blocked until the function
    // returns, a rebuild does not look like the user picking a workspace.
    const QSignalBlocker block(saved_workspace_combo_);
    saved_workspace_combo_->clear();
    for (const std::string& path : edit.saved_workspaces)
        saved_workspace_combo_->addItem(qtext(path));
    // Adding to an empty combo can make the first item current, so the earlier text is looked up
    // again. If it is gone, findText() gives -1 and no row is selected.
    saved_workspace_combo_->setCurrentIndex(saved_workspace_combo_->findText(current));
}

void ClearvaneApp::on_saved_workspace_selected() {
    const QString choice = saved_workspace_combo_->currentText().trimmed();
    if (choice.isEmpty()) return;
    // The saved path itself, not its text in the list (which may have lost bytes).
    const int index = saved_workspace_combo_->currentIndex();
    const std::vector<std::string>& saved = store_.settings().saved_workspaces;
    // The index is tested for -1 before the cast, which would turn it into a huge row number. The
    // text test then confirms that the shown text belongs to that row; if it does not, the text
    // itself goes into the field.
    if (index >= 0 && static_cast<std::size_t>(index) < saved.size() &&
        qtext(saved[static_cast<std::size_t>(index)]).trimmed() == choice) {
        set_workspace_field(saved[static_cast<std::size_t>(index)]);
    } else {
        scan_root_entry_->setText(choice);
    }
    set_status(QStringLiteral("Workspace set to saved location: ") + choice);
}

void ClearvaneApp::save_current_workspace() {
    // The path is classified before the store is touched, so an empty field or a path that is not
    // a folder leaves the saved list unchanged.
    const WorkspaceToSave workspace = workspace_to_save(workspace_field_path());
    switch (workspace.kind) {
        case WorkspaceToSave::Kind::empty:
            dialogs_->show_info(this, QStringLiteral("Choose a workspace path first."));
            return;
        case WorkspaceToSave::Kind::not_a_folder:
            dialogs_->show_warning(
                this, QStringLiteral("Save a folder that exists so it can be scanned later."));
            return;
        case WorkspaceToSave::Kind::folder:
            break;
    }
    store_.remember_workspace(workspace.path);
    refresh_saved_workspace_combo();
    // Runs after the refresh, which normalizes the stored list. The front entry is taken to be the
    // one just remembered, and front() needs the list to be non-empty.
    saved_workspace_combo_->setCurrentText(qtext(store_.settings().saved_workspaces.front()));
    if (!save_settings_reporting()) return;
    set_status(QStringLiteral("Workspace saved for quick access."));
}

void ClearvaneApp::remove_selected_workspace() {
    const std::string choice = saved_workspace_combo_->currentText().trimmed().toStdString();
    if (choice.empty()) {
        dialogs_->show_info(this, QStringLiteral("Choose a saved workspace to remove."));
        return;
    }
    store_.forget_workspace(choice);
    // Dropping the selection first gives the refresh no old choice to restore, so the removed
    // entry is not carried over.
    saved_workspace_combo_->setCurrentIndex(-1);
    refresh_saved_workspace_combo();
    if (!save_settings_reporting()) return;
    set_status(QStringLiteral("Saved workspace removed. No files were changed."));
}

void ClearvaneApp::exclude_selected_path() {
    const CleanupItem* item = highlighted_item_for_action();
    if (item == nullptr) return;
    const QString question = QStringLiteral("Exclude this path from future scans?\n\n") +
                             qtext(item->path) +
                             QStringLiteral(
                                 "\n\nThis only changes Clearvane scan settings. It "
                                 "does not move or delete anything.");
    if (!dialogs_->ask_yes_no(this, question)) return;
    // The path as it is: a "," or ";" in it is part of the name, not a list separator.
    store_.add_exclusion(item->path);
    if (!save_settings_reporting()) return;
    set_status(QStringLiteral("Exclusion added. Run a new scan to apply it."));
}

void ClearvaneApp::update_scan_mode_ui() {
    scan_mode_description_->setText(qtext(store_.scan_mode_description()));
}

void ClearvaneApp::on_scan_mode_changed() {
    // The mode comes from the item's data, not its row. It must reach the store before
    // update_scan_mode_ui(), which reads the description back from there.
    const auto mode = static_cast<ScanMode>(scan_mode_combo_->currentData().toInt());
    store_.choose_scan_mode(mode);
    update_scan_mode_ui();
    set_status(QStringLiteral("Scan mode set to ") + qtext(scan_mode_text(mode)) +
               QStringLiteral(". Scanning still only reads files until you approve cleanup."));
    save_settings_reporting();
}

void ClearvaneApp::set_custom_scan_options(bool low, bool review, bool caution) {
    store_.set_custom_scan_options(low, review, caution);
    {
        // Without the blocker, selecting "Custom" here would look like a user's mode change and
        // could set the mode and save a second time. The enum value serves as the row number, so
        // the combo must list the modes in enum order.
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentIndex(static_cast<int>(ScanMode::custom));
    }
    update_scan_mode_ui();
    save_settings_reporting();
    apply_filter();
    set_status(QStringLiteral("Custom scan settings saved."));
}

bool ClearvaneApp::scan_running() const {
    return scan_->running();
}

// The checks run in order: refusal, whole-drive question, categories, saving the settings. Each
// can return early, and the old results stay on screen until the last one has passed.
void ClearvaneApp::start_scan() {
    if (scan_running()) return;
    ScanPlan plan = plan_scan(workspace_field_path(), store_);
    if (!plan.refusal.empty()) {
        dialogs_->show_error(this,
                             QStringLiteral("Cannot scan this folder:\n\n") + qtext(plan.refusal));
        return;
    }
    if (plan.whole_drive) {
        const QString question = QStringLiteral(
            "You selected an entire drive. This can take a long time and may show more "
            "review-needed candidates.\n\nThis is useful for a dedicated development drive, but "
            "scanning a Projects folder is still safer. Clearvane skips common system folders plus "
            "known installed app, game-library, packaged-app, and SDK/toolchain paths such as "
            "Steam/Epic/GOG/Xbox/Riot-style libraries when detected. It also skips top-level "
            "folders that look like installed application data roots when scanning an entire "
            "drive, but it cannot promise to identify every possible game or application folder, "
            "so review results carefully.\n\nContinue with the whole-drive scan?");
        if (!dialogs_->ask_yes_no(this, question)) return;
    }
    if (plan.no_categories) {
        dialogs_->show_info(this, QStringLiteral("Select at least one scan category."));
        return;
    }
    if (!save_settings_reporting()) return;

    // clear_results() also rewrites the summary, so it has to come before the "Scanning..." text
    // set below.
    clear_results();
    last_scan_root_ = path_to_text(plan.request.root);
    set_scanning(true);
    cleanup_button_->setEnabled(false);
    set_status(QStringLiteral(
        "Scanning... no files are being changed. Review and preview come before cleanup."));
    summary_label_->setText(QStringLiteral("Scanning..."));
    model_->state().invalidate_summary();  // the next refresh rewrites the summary
    // Moves the request out of the plan, which is why last_scan_root_ is read from it earlier.
    scan_->start(std::move(plan.request));
}

// Derives the controls from both activities. If a scan ends while a cleanup runs, the cancel
// button goes off, but the scan button stays disabled and the bar keeps moving.
void ClearvaneApp::set_scanning(bool scanning) {
    // A cleanup run keeps "Scan workspace" disabled and the activity bar moving until it ends.
    scan_button_->setEnabled(!scanning && !cleanup_running());
    cancel_button_->setEnabled(scanning);
    if (scanning || cleanup_running()) {
        // A range of 0 to 0 makes Qt show a busy indicator; 0 to 1 with value 0 brings back an
        // empty, still bar.
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
}

// Only asks the scanner to stop. The buttons keep their scanning state until on_scan_finished()
// handles the outcome.
void ClearvaneApp::cancel_scan() {
    scan_->cancel();
    set_status(QStringLiteral("Cancelling scan..."));
}

void ClearvaneApp::clear_results() {
    model_->clear();
    detail_label_->set_text(INITIAL_DETAIL);
    refresh_summary();
}

void ClearvaneApp::on_scan_finished(ScanOutcome outcome) {
    switch (outcome.kind) {
        case ScanOutcome::Kind::done:
            finish_scan(std::move(outcome.items), outcome.unreadable_folders);
            break;
        case ScanOutcome::Kind::cancelled:
            finish_cancelled();
            break;
        case ScanOutcome::Kind::failed:
            finish_error(outcome.message);
            break;
    }
}

void ClearvaneApp::finish_scan(std::vector<CleanupItem> items, std::uint64_t unreadable_folders) {
    set_scanning(false);
    // Results start unselected, whatever the scanner set, so cleanup needs a choice by the user.
    for (CleanupItem& item : items) item.selected = false;
    // The status is built while items still holds the results; the next line moves them into the
    // model, and the log call below reads them back from there.
    const QString status = qtext(scan_complete_status(items, unreadable_folders));
    model_->set_items(std::move(items));
    set_status(status);
    apply_filter();
    log_scan_event(workspace_field_path(), settings(), std::as_const(*this).all_items());
}

void ClearvaneApp::finish_cancelled() {
    set_scanning(false);
    set_status(QStringLiteral("Scan cancelled. No files were changed."));
    // Replaces the "Scanning..." summary. The earlier results are not restored, since start_scan()
    // cleared them.
    refresh_summary();
}

void ClearvaneApp::finish_error(const std::string& message) {
    // Unlocks the scan controls before the error dialog opens. The summary is refreshed after the
    // dialog call returns.
    set_scanning(false);
    set_status(QStringLiteral("Scan failed. No files were changed."));
    log_event(EventKind::scan_error, {{"root", workspace_field_path()}, {"message", message}});
    dialogs_->show_error(this, QStringLiteral("Scan failed:\n\n") + qtext(message) +
                                   QStringLiteral("\n\nNo files were changed. Try a narrower "
                                                  "workspace, add an exclusion, or export a "
                                                  "support bundle if this repeats."));
    refresh_summary();
}

}  // namespace clearvane::ui
