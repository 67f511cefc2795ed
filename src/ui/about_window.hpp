#pragma once

#include <QWidget>

namespace clearvane::ui {

class DialogService;

// "About Clearvane": name, version, publisher and what the program does, with a button that
// opens the log folder.
class AboutWindow : public QWidget {
    Q_OBJECT
  public:
    AboutWindow(QWidget* main_window, DialogService& dialogs);

    bool has_logo() const { return has_logo_; }
    void open_log_folder();

  private:
    DialogService& dialogs_;
    bool has_logo_ = false;
};

}  // namespace clearvane::ui
