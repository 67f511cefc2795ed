/*
 * Builds the Safety Center window from plain page records. safety_pages supplies the texts, with
 * platform wording and path limits filled in, and page_widget turns each record into a scrollable
 * tab. The SafetyWindow constructor puts the heading, tabs and footer together, then sizes and
 * places the window and moves the focus to the tabs. Text and layout are kept apart, so wording
 * can change without touching the widgets.
 */
#include "ui/safety_window.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/os.hpp"
#include "scanner/path_length.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"

namespace clearvane::ui {

namespace {

// The size requested when the window is placed; the constructor separately sets a smaller minimum
// of 820 by 600.
constexpr int WINDOW_WIDTH = 920;
constexpr int WINDOW_HEIGHT = 700;

// Widgets are created without a parent and gain one as they are put in place: the labels through
// the layout on content, content through the scroll area. The returned scroll area still has no
// owner, so the caller must hand it to one, as addTab does. The index serves only to make object
// names distinct.
QWidget* page_widget(const SafetyPage& page, int index) {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* intro = new QLabel(page.introduction);
    intro->setObjectName(QStringLiteral("safety_intro_%1").arg(index));
    intro->setWordWrap(true);
    // Setting this flag lets the user select the text with the mouse and copy it, which a plain
    // label does not allow.
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(intro);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The text column takes the spare width, so the bullets stay narrow and long points have room
    // to wrap.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const QString& point : page.points) {
        auto* bullet = new QLabel(QStringLiteral("\u2022"));
        set_style_class(bullet, "bold");
        auto* text = new QLabel(point);
        // The first number is the page and the second the point, both from zero: the first point
        // of the third page is "safety_point_2_0".
        text->setObjectName(QStringLiteral("safety_point_%1_%2").arg(index).arg(row));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Top alignment keeps the bullet beside the first line when its point wraps over several.
        grid->addWidget(bullet, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    layout->addLayout(grid);
    // Takes up the spare height, so a short page stays at the top instead of spreading its rows
    // apart.
    layout->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport. Without it the content would keep its own
    // size hint, and the wrapped labels would not adapt when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setAccessibleName(page.title);
    return scroll;
}

}  // namespace

namespace {

// Where moved items go: the Windows shell's Recycle Bin, or the desktop Trash elsewhere.
SafetyPage recycle_bin_page() {
    // The platform decides the whole page, including its tab title, so code that looks for this
    // tab by title must expect either "Recycle Bin" or "Trash". The position among the tabs is the
    // same in both cases.
    if (is_windows()) {
        return {QStringLiteral("Recycle Bin"),
                QStringLiteral("Clearvane uses recoverable cleanup behavior on Windows."),
                {QStringLiteral("Approved items are requested through the Windows Recycle Bin "
                                "path rather than permanent deletion."),
                 QStringLiteral("Clearvane does not provide a permanent-delete mode."),
                 QStringLiteral("If Windows says an item cannot be recycled and would be "
                                "permanently deleted, choose No or Cancel to skip that item and "
                                "continue when possible."),
                 QStringLiteral("Activity Log entries plus JSON/CSV manifests record what moved, "
                                "what was skipped, what was blocked, and what failed."),
                 QStringLiteral("Use File > Open Recycle Bin to restore moved items manually.")}};
    }
    // This variant also mentions restoring a whole cleanup run, which the Windows text does not
    // offer.
    return {QStringLiteral("Trash"),
            QStringLiteral("Clearvane uses recoverable cleanup behavior: approved items go to the "
                           "desktop Trash."),
            {QStringLiteral("Approved items are moved to the desktop Trash rather than deleted "
                            "permanently."),
             QStringLiteral("Clearvane does not provide a permanent-delete mode."),
             QStringLiteral("Activity Log entries plus JSON/CSV manifests record what moved, what "
                            "was skipped, what was blocked, and what failed."),
             QStringLiteral("Use File > Open Trash to restore moved items manually, or File > "
                            "Restore a cleanup run... to put a whole run back after a review.")}};
}

}  // namespace

// Builds the list anew on each call and returns it by value, so the caller owns its copy.
std::vector<SafetyPage> safety_pages() {
    // Both limits come from the path-length constants, so the text follows when a limit changes.
    // They are turned into strings first and then put in place of %1 in the points below.
    const QString warning_chars = QString::number(WINDOWS_LONG_PATH_WARNING_CHARS);
    const QString recycle_chars = QString::number(WINDOWS_RECYCLE_CONFIDENCE_LIMIT);
    // The order here is the tab order and also fixes the index in the object names: protected
    // files is 0, review flow 1, the bin or Trash page 2, long paths 3 and risk labels 4.
    // Inserting a page in the middle renames the labels of those after it.
    return {
        {QStringLiteral("Protected files"),
         QStringLiteral("Clearvane intentionally avoids broad or destructive cleanup behavior."),
         {QStringLiteral("Source code, documents, downloads, user media, and general personal "
                         "files are not targeted."),
          QStringLiteral("Project secrets and source-control folders such as .env, .git, .hg, "
                         "and .svn are protected."),
          QStringLiteral("Windows system folders, installed application folders, symlinks, and "
                         "junctions are refused."),
          QStringLiteral("Broad folder names such as build, dist, target, vendor, bin, and obj "
                         "require nearby project markers before they are flagged.")}},
        {QStringLiteral("Review flow"),
         QStringLiteral("Cleanup never begins from the scan alone."),
         {QStringLiteral("Scanning is read-only and only builds a list of cleanup candidates."),
          QStringLiteral("The main table, Inspector, and Scan Analysis help you understand why "
                         "each item was flagged."),
          QStringLiteral("Before cleanup, Clearvane opens a final dry-run preview and "
                         "revalidates each selected target."),
          QStringLiteral("You can uncheck items in the preview before approving any %1 request.")
              .arg(recycle_bin_text())}},
        recycle_bin_page(),
        {QStringLiteral("Long paths"),
         QStringLiteral("Windows still has legacy path-length edge cases, especially inside "
                        "deeply nested dependency folders."),
         {QStringLiteral("Clearvane flags paths at %1+ observed characters.").arg(warning_chars),
          QStringLiteral("Clearvane blocks Recycle Bin moves at %1+ observed characters to "
                         "avoid uncertain Windows shell behavior.")
              .arg(recycle_chars),
          QStringLiteral("If a long-path check is capped, Clearvane surfaces that limitation "
                         "instead of pretending the path was fully assessed."),
          QStringLiteral("Blocked long-path items are shown with manual review guidance rather "
                         "than being force-deleted.")}},
        {QStringLiteral("Risk labels"),
         QStringLiteral("Risk labels describe how much human review a cleanup candidate "
                        "deserves."),
         {QStringLiteral("Low Risk usually means generated caches, bytecode, metadata, or "
                         "reports."),
          QStringLiteral("Review Needed usually means rebuildable dependency folders or build "
                         "outputs that may require reinstalling packages or rebuilding the "
                         "project."),
          QStringLiteral("Caution is reserved for package-manager cache, temporary-folder, and "
                         "log categories that may support project workflows or contain useful "
                         "debugging information."),
          QStringLiteral("Broad scans should always be reviewed before cleanup, even when items "
                         "are labeled Low Risk.")}},
    };
}

// The Qt::Window flag makes this a separate top-level window although it has a parent. The parent
// still owns it and destroys it along with itself.
SafetyWindow::SafetyWindow(QWidget* main_window) : QWidget(main_window, Qt::Window) {
    // Closing destroys the object, so it must be created with new, and a plain pointer to it is
    // invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so for the "window" style class.
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("safety_window"));
    setWindowTitle(QStringLiteral("Clearvane Safety Center"));
    setMinimumSize(820, 600);
    apply_window_icon(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Safety Center"));
    heading->setObjectName(QStringLiteral("safety_heading"));
    heading->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    layout->addWidget(heading);
    auto* intro = new QLabel(QStringLiteral("Clearvane is built around a review-first cleanup "
                                            "model: scan, inspect, dry-run preview, then move "
                                            "approved items to the %1.")
                                 .arg(recycle_bin_text()));
    set_style_class(intro, "muted");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* tabs = new QTabWidget();
    tabs->setObjectName(QStringLiteral("safety_tabs"));
    tabs->setAccessibleName(QStringLiteral("Safety topics"));
    int index = 0;
    // The temporary vector lives until the loop ends, so the page references stay valid. addTab
    // takes ownership of each page widget.
    for (const SafetyPage& page : safety_pages()) {
        tabs->addTab(page_widget(page, index++), page.title);
    }
    // The stretch factor gives the tabs the height that heading, introduction and footer leave
    // over.
    layout->addWidget(tabs, 1);

    auto* footer = new QHBoxLayout();
    auto* reminder = new QLabel(QStringLiteral(
        "Safety reminder: Clearvane does not move anything until you approve the final "
        "preview."));
    set_style_class(reminder, "muted");
    reminder->setWordWrap(true);
    footer->addWidget(reminder, 1);
    // The callback closes the window, which also deletes it because of WA_DeleteOnClose, so
    // nothing may use the window afterwards.
    QPushButton* close_button = add_dialog_button(footer, this, QStringLiteral("Close"),
                                                  "close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    layout->addLayout(footer);

    // Comes after the layouts are filled, so the contents are already in place when the window is
    // sized and positioned.
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT, true);
    activateWindow();
    // With the focus on the tabs, the arrow keys switch between topics straight away.
    tabs->setFocus();
}

}  // namespace clearvane::ui
