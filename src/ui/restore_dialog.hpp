#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "restore/restore.hpp"
#include "ui_core/restore_controller.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace clearvane::ui {

class DetailText;
class DialogService;
class RestoreModel;

// What the restore window's buttons reach outside it; the window knows no other window.
struct RestoreWindowActions {
    std::function<void()> open_manifests;
};

// "Clearvane Restore": the moved items of one cleanup run with their state now; the
// restorable ones ticked. Nothing moves until "Restore approved items". Not modal. The
// restore itself belongs to the controller, which outlives the window; while a restore that
// this window started runs, the window refuses to close, and it shows the summary at the end.
class RestoreDialog : public QDialog {
    Q_OBJECT
  public:
    enum Column { use, state, size, category, path, column_count };

    // `runs` newest first; `selected` is the one shown first.
    RestoreDialog(QWidget* parent, DialogService& dialogs, std::vector<CleanupRunInfo> runs,
                  std::size_t selected, RestoreWindowActions actions,
                  RestoreController& controller);

    RestoreController& controller() { return controller_; }
    const RestoreSession& session() const { return session_; }
    QString header_text() const;
    QString plan_text() const;
    QString result_text() const;
    // True from "Restore approved items" until that restore's summary is shown.
    bool restoring() const { return restoring_; }

    // Shows another run of the list and looks its items up again.
    void select_run(int index);
    // Looks every item of the shown run up again.
    void refresh_states();
    void toggle_row(int row);
    void select_all_restorable();
    void deselect_all();
    // "Restore approved items".
    void restore_approved();

  public slots:
    void reject() override;  // Escape: refused like the close button while restoring

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void refuse_close();
    void render();
    void update_detail();
    void on_finished(const RestoreFinishSummary& summary);

    DialogService& dialogs_;
    std::vector<CleanupRunInfo> runs_;
    RestoreWindowActions actions_;
    RestoreController& controller_;
    RestoreSession session_;
    bool restoring_ = false;
    // Items put back from this window, by run id: the header says so afterwards.
    std::map<std::string, std::uint64_t> restored_here_;
    QLabel* header_label_ = nullptr;
    RestoreModel* model_ = nullptr;
    QComboBox* run_combo_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* run_label_ = nullptr;
    QLabel* plan_label_ = nullptr;
    DetailText* detail_label_ = nullptr;
    QLabel* result_label_ = nullptr;
    QPushButton* restore_button_ = nullptr;
};

}  // namespace clearvane::ui
