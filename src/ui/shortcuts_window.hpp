#pragma once

#include <QWidget>

namespace clearvane::ui {

// "Clearvane Keyboard Shortcuts": the main window's bindings as a two-column list, read from
// the same table the main window dispatches from. Shown at once, above its main window.
class ShortcutsWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ShortcutsWindow(QWidget* main_window);
};

}  // namespace clearvane::ui
