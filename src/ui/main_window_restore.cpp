// The window's side of a restore: which runs there are, and the restore window.
#include <algorithm>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include "platform/path_text.hpp"
#include "restore/restore.hpp"
#include "storage/data_dirs.hpp"

#include "ui/activity_log_model.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/main_window.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"
#include "ui_core/restore_controller.hpp"
#include "ui_text/activity_log_texts.hpp"

namespace clearvane::ui {

RestoreDialog* ClearvaneApp::last_restore_dialog() const {
    return last_restore_dialog_;
}

// Call this once: each further call adds another connection, so a single finish would set the
// status line again for every extra one.
void ClearvaneApp::connect_restore_controller() {
    // The restore window shows the summary; the status line keeps it after that window closes.
    connect(restore_, &RestoreController::finished, this,
            [this](const RestoreFinishSummary& summary) {
                set_status(QString::fromStdString(summary.status_text));
            });
}

namespace {

// The manifest of a "cleanup" event that moved something, or "" for any other event.
QString restorable_manifest(const EventRecord& record) {
    if (event_kind_of(record) != EventKind::cleanup) return {};
    // The payload must be an object and its manifest path a string; otherwise the result is the
    // empty text that both callers below read as "nothing to restore".
    auto payload = record.find("payload");
    if (payload == record.end() || !payload->is_object()) return {};
    auto manifest = payload->find("manifest_json");
    if (manifest == payload->end() || !manifest->is_string()) return {};
    std::uint64_t moved = 0;
    // The first key that holds an unsigned number decides, even when that number is 0. With
    // moved_count 0 and success_count 5 the event counts as having moved nothing; with only
    // success_count 5 it counts as 5. A negative or non-numeric value is passed over and the next
    // key is tried.
    for (const char* key : {"moved_count", "success_count"}) {
        auto count = payload->find(key);
        if (count != payload->end() && count->is_number_unsigned()) {
            moved = count->get<std::uint64_t>();
            break;
        }
    }
    if (moved == 0) return {};
    return QString::fromStdString(manifest->get<std::string>());
}

}  // namespace

void ClearvaneApp::add_restore_action(ActivityLogWindow& window) {
    QPushButton* button = add_dialog_button(
        window.event_actions(), &window, QStringLiteral("Restore items..."),
        "activity_restore_button", [this, log = &window] {
            // The selection is read again at the click instead of being remembered from the last
            // signal, so the button acts on the row that is selected now.
            const QModelIndexList rows = log->table()->selectionModel()->selectedRows();
            if (rows.isEmpty()) return;
            const QString manifest =
                restorable_manifest(log->model()->record_at(rows.first().row()));
            // An empty manifest must not get through, because open_restore_window takes it to mean
            // "no particular run" and would show the first one of the list.
            if (!manifest.isEmpty()) open_restore_window(manifest);
        });
    button->setToolTip(QStringLiteral("Put items of the selected cleanup back from the %1, after "
                                      "a review.")
                           .arg(recycle_bin_text()));
    // No row has been reported yet, so the button starts disabled; the signal below enables it.
    button->setEnabled(false);
    connect(&window, &ActivityLogWindow::selected_event_changed, button,
            [button, log = &window](int row) {
                // The row test comes first so that a negative row, meaning no selection, never
                // reaches record_at.
                button->setEnabled(row >= 0 &&
                                   !restorable_manifest(log->model()->record_at(row)).isEmpty());
            });
}

// An empty manifest_json opens the window on the first listed run. Otherwise the run with that
// manifest is shown, loaded separately if the folder's list does not hold it.
void ClearvaneApp::open_restore_window(const QString& manifest_json) {
    std::vector<CleanupRunInfo> runs;
    std::filesystem::path folder;
    try {
        folder = manifests_dir();
        runs = list_cleanup_runs(folder);
    } catch (const std::exception& error) {
        dialogs_->show_error(this, QStringLiteral("Could not read the cleanup manifests:\n\n") +
                                       QString::fromStdString(error.what()));
        return;
    }
    std::size_t selected = 0;
    if (!manifest_json.isEmpty()) {
        const std::filesystem::path wanted = path_from_text(manifest_json.toStdString());
        auto it = std::find_if(runs.begin(), runs.end(), [&](const CleanupRunInfo& run) {
            // Paths are compared by their text and not by the file they lead to, so another
            // spelling of a listed path counts as not found and is loaded below.
            return run.manifest_json == wanted;
        });
        if (it != runs.end()) {
            selected = static_cast<std::size_t>(it - runs.begin());
        } else {
            try {
                // The extra run goes to the front, which is why selected can stay at 0.
                runs.insert(runs.begin(), load_cleanup_run(wanted));
            } catch (const std::exception& error) {
                dialogs_->show_error(this,
                                     QStringLiteral("Could not read the cleanup manifest:\n\n") +
                                         QString::fromStdString(error.what()));
                return;
            }
        }
    }
    // This is reached with an empty list only when no manifest was asked for, since a requested
    // run has by now been found, inserted or reported as unreadable.
    if (runs.empty()) {
        dialogs_->show_info(this, QStringLiteral("No cleanup runs were found in ") +
                                      qstring_from_path(folder) +
                                      QStringLiteral(". Every cleanup leaves its manifest there."));
        return;
    }
    RestoreWindowActions actions;
    actions.open_manifests = [this] { open_manifests_folder(); };
    // The dialog takes over the run list but keeps references to the dialog service and the
    // controller, so both must outlive it.
    last_restore_dialog_ = new RestoreDialog(this, *dialogs_, std::move(runs), selected,
                                             std::move(actions), *restore_);
}

}  // namespace clearvane::ui
