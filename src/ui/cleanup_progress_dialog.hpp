#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>

#include "ui/dialog_service.hpp"

class QLabel;
class QProgressBar;

namespace clearvane::ui {

// Shown while the cleanup worker revalidates and moves the approved items. The user cannot
// close it; it goes away when the run's results arrive.
class CleanupProgressDialog : public QDialog {
    Q_OBJECT
  public:
    CleanupProgressDialog(QWidget* main_window, DialogService& dialogs, std::uint64_t total_items,
                          std::uint64_t total_bytes);

    // One progress step; nonsense values are clamped, never rejected. A total of 0 means the
    // dialog's own total.
    void update_progress(std::int64_t current, std::int64_t total, const QString& path_text = {},
                         const QString& stage = {});
    // Closes the window for good; used when the run ends.
    void finish();

    QString status_text() const;
    QString detail_text() const;
    QString count_text() const;
    int bar_value() const;
    int bar_maximum() const;

  public slots:
    void reject() override;  // Escape: refused like the close button

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refuse_close();

    DialogService& dialogs_;
    std::uint64_t total_ = 1;
    bool finished_ = false;
    QLabel* status_label_ = nullptr;
    QLabel* detail_label_ = nullptr;
    QLabel* count_label_ = nullptr;
    QLabel* note_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace clearvane::ui
