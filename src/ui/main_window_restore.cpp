// The window's side of a restore: which runs there are, and the restore window.
#include <algorithm>

#include "platform/path_text.hpp"
#include "restore/restore.hpp"
#include "storage/data_dirs.hpp"
#include "ui/main_window.hpp"
#include "ui/restore_dialog.hpp"

namespace clearvane::ui {

RestoreDialog* ClearvaneApp::last_restore_dialog() const {
    return last_restore_dialog_;
}

void ClearvaneApp::_open_restore_window(const QString& manifest_json) {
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
            return run.manifest_json == wanted;
        });
        if (it != runs.end()) {
            selected = static_cast<std::size_t>(it - runs.begin());
        } else {
            try {
                runs.insert(runs.begin(), load_cleanup_run(wanted));
            } catch (const std::exception& error) {
                dialogs_->show_error(this,
                                     QStringLiteral("Could not read the cleanup manifest:\n\n") +
                                         QString::fromStdString(error.what()));
                return;
            }
        }
    }
    if (runs.empty()) {
        dialogs_->show_info(this, QStringLiteral("No cleanup runs were found in ") +
                                      QString::fromStdString(path_to_text(folder)) +
                                      QStringLiteral(". Every cleanup leaves its manifest there."));
        return;
    }
    RestoreWindowActions actions;
    actions.open_manifests = [this] { _open_manifests_folder(); };
    last_restore_dialog_ =
        new RestoreDialog(this, *dialogs_, std::move(runs), selected, std::move(actions));
}

}  // namespace clearvane::ui
