/*
 * Builds a small window that lists the shortcut table in a scrolling two-column grid, keys on the
 * left and descriptions on the right. The constructor does all the work: it reads the table once,
 * lays out the widgets, shows the window and centres it over its parent. Nothing is refreshed
 * afterwards, and closing the window destroys it.
 */
#include "ui/shortcuts_window.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/shortcuts.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"

namespace clearvane::ui {

namespace {

constexpr int WINDOW_WIDTH = 620;
constexpr int WINDOW_HEIGHT = 460;

}  // namespace

ShortcutsWindow::ShortcutsWindow(QWidget* main_window)
    // A dialog-type window is transient for its main window: it stays above it and has no
    // task-bar entry of its own.
    : QWidget(main_window, Qt::Dialog) {
    // Closing deletes the object, so it has to be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass does not paint a stylesheet background by itself; without this attribute
    // the "window" rule's colour would not be drawn.
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("shortcuts_window"));
    setWindowTitle(QStringLiteral("Clearvane Keyboard Shortcuts"));
    setMinimumSize(520, 360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Keyboard shortcuts"));
    heading->setObjectName(QStringLiteral("shortcuts_heading"));
    heading->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    layout->addWidget(heading);

    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("shortcuts_list"));
    list->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    // The row number also goes into the object names, so the first entry is shortcut_keys_0 and
    // shortcut_description_0. Reordering the table renames these widgets.
    int row = 0;
    for (const KeyboardShortcut& shortcut : main_window_shortcuts()) {
        auto* keys = new QLabel(shortcut_keys_text(shortcut));
        set_style_class(keys, "bold");
        keys->setObjectName(QStringLiteral("shortcut_keys_%1").arg(row));
        auto* description = new QLabel(shortcut.description);
        description->setObjectName(QStringLiteral("shortcut_description_%1").arg(row));
        description->setWordWrap(true);
        keys->setBuddy(description);
        grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(description, row, 1, Qt::AlignTop);
        ++row;
    }
    // After the loop row is the first unused index, 11 for the present 11 entries. Giving that
    // empty row the stretch keeps the real rows packed at the top when the window is taller than
    // the list.
    grid->setRowStretch(row, 1);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, which the word-wrapped descriptions need in order
    // to reflow.
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* close_button = add_dialog_button(buttons, this, QStringLiteral("Close"),
                                                  "close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    layout->addLayout(buttons);

    show();
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT);
    close_button->setFocus();
}

}  // namespace clearvane::ui
