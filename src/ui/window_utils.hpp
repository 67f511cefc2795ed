#pragma once

#include <functional>
#include <optional>

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QTimer>

class QWidget;

class QEvent;
class QTableView;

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

// The system's name for the place moved items go to ("Recycle Bin" on Windows, "Trash"
// elsewhere), for the window's texts.
QString recycle_bin_text();

// How a label reads: its text wrapped at its width, and selectable with the mouse.
enum LabelOption : unsigned { LABEL_PLAIN = 0, LABEL_WRAPPED = 1, LABEL_SELECTABLE = 2 };

// The desktop layer's labels: a style class of the theme (none when null), the options and
// an object name (none when null).
QLabel* styled_label(const QString& text, const char* style, unsigned options = LABEL_PLAIN,
                     const char* name = nullptr);

// The dark band at the top of a secondary window: a white title and a wrapped light line
// (the QLabel named "header_text").
QWidget* dialog_header_band(const QString& title, const QString& text, int wrap_width);

// A button of a secondary window's button row. It never acts on Enter by itself, so Enter
// in a table or field cannot approve anything by accident.
QPushButton* dialog_button(const QString& text, const char* object_name);

// The check column's glyph ("☑" marked, "☐" not) and its font, the same in every table that
// marks rows.
QString check_glyph(bool checked);
QFont check_glyph_font();
// How a user marks the rows of an item table (the results table, the preview, the restore
// window): the space bar while the table has the focus toggles the selected row (else the
// current one), and a left click on a cell of `check_column`, the column of check glyphs,
// toggles that row. The click also highlights the row, as any click does.
void bind_row_marking(QTableView* table, int check_column, std::function<void(int row)> toggle);
// The look of a secondary window's item table: one whole row selected at a time, no
// editing, no grid, one line per row with long texts shortened in the middle.
void configure_item_table(QTableView* table);

// A dialog_button added to a button row, its click connected to the slot.
template <typename Slot>
QPushButton* add_dialog_button(QBoxLayout* row, QObject* context, const QString& text,
                               const char* object_name, Slot slot) {
    QPushButton* button = dialog_button(text, object_name);
    QObject::connect(button, &QPushButton::clicked, context, std::move(slot));
    row->addWidget(button);
    return button;
}

// A label that keeps its text inside its width: drawn smaller, down to `min_point_size`, on
// one line; when that is not enough and the text is a list joined by " • ", on two lines
// (if the label is tall enough); cut with "…" only when nothing else fits, the whole text
// then being its tool tip. text() is always the whole text.
class FittingLabel : public QLabel {
    Q_OBJECT
  public:
    static constexpr qreal DEFAULT_MIN_POINT_SIZE = 9.0;

    explicit FittingLabel(const QString& text, qreal min_point_size = DEFAULT_MIN_POINT_SIZE,
                          QWidget* parent = nullptr);
    // The font and lines the text is drawn with at the current size.
    QFont fitted_font() const;
    QStringList fitted_lines() const;
    // Whether the text is cut even so.
    bool text_cut() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Fit {
        QFont font;
        QStringList lines;
        bool cut = false;
    };
    Fit fit() const;

    qreal min_point_size_;
};

}  // namespace clearvane::ui
