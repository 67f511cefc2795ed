#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QTableView;

namespace clearvane::ui {

class ActivityLogModel;
class DialogService;

// "Clearvane Activity Log": the whole activity log, newest first, with the detail of the
// selected event. Not modal; every opening is a window of its own that reads the log itself.
class ActivityLogWindow : public QWidget {
    Q_OBJECT
  public:
    // open_logs_folder runs the main window's "Open log folder".
    ActivityLogWindow(QWidget* main_window, DialogService& dialogs,
                      std::function<void()> open_logs_folder);

    // "Refresh": reads the log again; the detail box follows the (cleared) selection.
    void load();
    // Shows the detail of the first selected row.
    void show_detail();
    // "Clear Activity Log", after asking.
    void clear();

    ActivityLogModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QString detail_text() const;
    // A row of buttons under the detail text for actions on the selected event; empty and
    // hidden until something is added to it.
    QHBoxLayout* event_actions() const { return event_actions_; }

  signals:
    // The selected event changed; the row is -1 when nothing is selected.
    void selected_event_changed(int row);

  private:
    int selected_row() const;

    DialogService& dialogs_;
    std::function<void()> open_logs_folder_;
    ActivityLogModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QHBoxLayout* event_actions_ = nullptr;
};

}  // namespace clearvane::ui
