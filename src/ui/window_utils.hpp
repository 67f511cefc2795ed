#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace clearvane::ui {

struct MainWindowGeometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int min_width = 0;
    int min_height = 0;
};

// Size, position and minimum size of the main window for a screen; no screen (size
// unreadable) counts as 1600 by 1000.
MainWindowGeometry compute_main_window_geometry(std::optional<QSize> screen);

// Icons of any top-level window from the optional asset files; missing files change nothing.
void apply_window_icon(QWidget* window);

// Places a window over its parent (or owner, or the screen). Width and height of 0 mean
// the window's current size.
void center_window_on_parent(QWidget* window, QWidget* parent = nullptr, int width = 0,
                             int height = 0, bool show = false);

// A hover tooltip shown after a delay, hidden on leave and on any mouse press.
class ToolTip : public QObject {
    Q_OBJECT
  public:
    static constexpr int DEFAULT_DELAY_MS = 450;

    ToolTip(QWidget* widget, QString text, int delay_ms = DEFAULT_DELAY_MS);
    ~ToolTip() override;

    bool is_shown() const { return tip_ != nullptr; }
    const QString& text() const { return text_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void schedule();
    void show_tip();
    void hide_tip();

    QPointer<QWidget> widget_;
    QString text_;
    QTimer timer_;
    QLabel* tip_ = nullptr;
};

ToolTip* add_tooltip(QWidget* widget, const QString& text);

}  // namespace clearvane::ui
