#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QDialog>

#include "core/records.hpp"
#include "ui/dialog_service.hpp"
#include "ui_core/cleanup_controller.hpp"

class QLabel;
class QTableView;

namespace clearvane::ui {

class CleanupPreviewModel;
class DetailText;

// The final dry-run approval window. Validates every selected item before it is shown,
// lets the user uncheck anything to keep, and hands back only checked items that passed
// validation. Nothing changes on disk while it is open.
class CleanupPreviewDialog : public QDialog {
    Q_OBJECT
  public:
    enum Column { use, safety, risk, category, size, files, path, column_count };

    CleanupPreviewDialog(QWidget* main_window, DialogService& dialogs,
                         std::vector<CleanupItem> selected_items,
                         std::optional<std::filesystem::path> scan_root);

    bool confirmed() const { return confirmed_; }
    // The approved items after an approval; empty otherwise.
    const std::vector<CleanupItem>& result_items() const { return result_items_; }
    // The rows with their checks: after an approval as the user left them (blocked ones
    // unchecked), after Cancel as they were at opening.
    const CleanupPreviewSession& session() const { return session_; }

    // The user's operations, also reachable by keyboard.
    void toggle_row(int row);
    void select_all_valid();
    void deselect_all();
    void approve();
    void reject() override;  // Cancel, the close button and Escape

    QString summary_text() const;
    QString frees_text() const;
    QString detail_text() const;

  private:
    void refresh();
    void update_detail();

    DialogService& dialogs_;
    CleanupPreviewSession session_;
    bool confirmed_ = false;
    std::vector<CleanupItem> result_items_;
    CleanupPreviewModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QLabel* frees_label_ = nullptr;
    DetailText* detail_label_ = nullptr;
};

}  // namespace clearvane::ui
