/*
 * Builds the About window completely in its constructor: a row with logo and names, two blocks of
 * text, and a row of buttons. After that the one action with an effect outside the window is
 * opening the log folder. The dialog service is kept by reference and both opens that folder and
 * reports a failure, so it must outlive the window.
 */
#include "ui/about_window.hpp"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/path_text.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

constexpr int WINDOW_WIDTH = 740;
constexpr int WINDOW_HEIGHT = 540;
// Longest side of the shown logo in pixels; a smaller picture keeps its own size.
constexpr int LOGO_MAX_SIDE = 96;

}  // namespace

// Qt::Window makes this a separate top-level window, while the main window as parent still deletes
// it along with itself.
AboutWindow::AboutWindow(QWidget* main_window, DialogService& dialogs)
    : QWidget(main_window, Qt::Window), dialogs_(dialogs) {
    // Closing destroys the object, so a plain pointer kept by the creator dangles from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("about_window"));
    setWindowTitle(QStringLiteral("About Clearvane"));
    setMinimumSize(660, 480);
    apply_window_icon(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);

    auto* top = new QHBoxLayout();
    top->setSpacing(16);
    // A missing or unreadable logo leaves the row with its text alone.
    const QPixmap logo(qstring_from_path(resource_path("assets/clearvane_logo_about.png")));
    if (!logo.isNull()) {
        auto* picture = new QLabel();
        picture->setObjectName(QStringLiteral("about_logo"));
        picture->setAccessibleName(QStringLiteral("Clearvane logo"));
        // The picture is only ever shrunk, in proportion: 192 by 48 becomes 96 by 24.
        picture->setPixmap(logo.width() > LOGO_MAX_SIDE || logo.height() > LOGO_MAX_SIDE
                               ? logo.scaled(LOGO_MAX_SIDE, LOGO_MAX_SIDE, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation)
                               : logo);
        top->addWidget(picture, 0, Qt::AlignTop);
        has_logo_ = true;
    }
    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    auto* title = new QLabel(qtext(APP_NAME + " " + APP_VERSION));
    title->setObjectName(QStringLiteral("about_title"));
    title->setStyleSheet(QStringLiteral("font-size: 17pt; font-weight: bold;"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(title);
    auto* publisher = new QLabel(QStringLiteral("Published by ") + qtext(APP_PUBLISHER));
    publisher->setObjectName(QStringLiteral("about_publisher"));
    set_style_class(publisher, "muted");
    names->addWidget(publisher);
    // Takes the spare height below the names, which keeps them level with the top of the logo.
    names->addStretch(1);
    top->addLayout(names, 1);
    // The row and its labels were created without a parent; adding the row to the window's layout
    // gives them to this window.
    layout->addLayout(top);

    layout->addWidget(styled_label(
        QStringLiteral("Find rebuildable developer clutter, preview everything before cleanup, "
                       "and move approved items to the %1.")
            .arg(recycle_bin_text()),
        nullptr, LABEL_WRAPPED | LABEL_SELECTABLE, "about_tagline"));
    QLabel* body = styled_label(
        QStringLiteral(
            "Clearvane scans developer workspaces for common rebuildable artifacts such as "
            "dependency folders, Python virtual environments, generated caches, framework "
            "outputs, and build folders.\n\n"
            "The workflow is review-first: scan, inspect, select, then approve a final dry-run "
            "preview before anything moves. Approved cleanup items are requested through the "
            "operating system Recycle Bin/Trash path.\n\n"
            "Clearvane remains local-first for scanning and cleanup. Current builds do not send "
            "background product telemetry."),
        nullptr, LABEL_WRAPPED | LABEL_SELECTABLE, "about_body");
    // The stretch below gives this label all spare height, and a QLabel would otherwise centre its
    // text vertically in it.
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(body, 1);

    auto* buttons = new QHBoxLayout();
    add_dialog_button(buttons, this, QStringLiteral("Open log folder"), "open_log_folder_button",
                      [this] { open_log_folder(); });
    // Pushes Close to the right edge.
    buttons->addStretch(1);
    QPushButton* close_button = add_dialog_button(buttons, this, QStringLiteral("Close"),
                                                  "close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    layout->addLayout(buttons);

    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT, true);
    activateWindow();
    // With the focus here, the space bar closes the window at once.
    close_button->setFocus();
}

void AboutWindow::open_log_folder() {
    // Finding the folder and opening it both sit inside the try, so a standard exception from
    // either becomes a message and does not escape from the button's handler into Qt's event loop.
    try {
        dialogs_.open_folder(logs_dir());
    } catch (const std::exception& error) {
        dialogs_.show_error(this, QStringLiteral("Could not open log folder:\n\n") +
                                      QString::fromStdString(error.what()));
    }
}

}  // namespace clearvane::ui
