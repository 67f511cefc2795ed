/*
 * Sizes and places windows, gives them icons, builds small styled widgets and wires row marking in
 * tables. The builders return widgets without a parent, so the caller owns each one until it joins
 * a layout or gets a parent. FittingLabel keeps no cached layout: its queries and its painting all
 * go through fit(), which works from the current text, font and contents rectangle, so the
 * reported font, lines and cut state match what is drawn at that size.
 */
#include "ui/window_utils.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/desktop_process.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/data_dirs.hpp"
#include "ui/theme.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

// Takes a share of the screen, holds it within fixed bounds, then shrinks it to leave a margin.
// For 1920 by 1080 the width is 1536, the height 928 is raised to 940, the position is (192, 70)
// and the minimum size is 1280 by 840.
MainWindowGeometry compute_main_window_geometry(std::optional<QSize> screen) {
    long long sw = 1600;
    long long sh = 1000;
    if (screen) {
        // A zero dimension counts as unreadable and gets a default, while a small real one is
        // raised to 1024 by 768 before any share is taken.
        sw = screen->width() == 0 ? 1600 : std::max(1024, screen->width());
        sh = screen->height() == 0 ? 900 : std::max(768, screen->height());
    }
    // Whole-number forms of "× 0.8" and "× 0.86", cut toward zero.
    long long width = std::min(1540LL, std::max(1440LL, sw * 8 / 10));
    long long height = std::min(980LL, std::max(940LL, sh * 86 / 100));
    // This second limit must follow the first, whose lower bounds can exceed a small screen. At
    // 1366 by 768 the first step gives 1440 by 940, and this one brings it down to 1286 by 720.
    width = std::min(width, std::max(1040LL, sw - 80));
    height = std::min(height, std::max(720LL, sh - 90));
    MainWindowGeometry geometry;
    geometry.width = static_cast<int>(width);
    geometry.height = static_cast<int>(height);
    geometry.min_width = static_cast<int>(std::min(1280LL, std::max(1080LL, sw - 120)));
    geometry.min_height = static_cast<int>(std::min(840LL, std::max(720LL, sh - 140)));
    // The window can still be wider than the screen: 1040 on 1024 would give -8, so the position
    // stops at 0 and the left edge remains visible.
    geometry.x = static_cast<int>(std::max(0LL, (sw - width) / 2));
    geometry.y = static_cast<int>(std::max(0LL, (sh - height) / 2));
    return geometry;
}

namespace {

QString asset_text(const std::string& relative) {
    return qstring_from_path(resource_path(relative));
}

}  // namespace

void apply_window_icon(QWidget* window) {
    if (window == nullptr) return;
    QIcon icon;
    const QString ico = asset_text("assets/clearvane_icon.ico");
    if (QFileInfo::exists(ico)) icon.addFile(ico);
    QString png = asset_text("assets/clearvane_icon_taskbar.png");
    // The taskbar image is preferred and the general one is only a fallback, so at most one PNG
    // joins the ICO in the icon.
    if (!QFileInfo::exists(png)) png = asset_text("assets/clearvane_icon.png");
    if (QFileInfo::exists(png)) {
        icon.addFile(png);
        // Windows created later take the same icon by default.
        QGuiApplication::setWindowIcon(icon);
    }
    // With no file found the icon is null, and the window keeps what it had.
    if (!icon.isNull()) window->setWindowIcon(icon);
    if (is_windows()) {
        // winId() creates the native window if there is none yet, so the call has a handle even
        // before the window is first shown.
        set_native_window_icons(reinterpret_cast<void*>(window->winId()),
                                resource_path("assets/clearvane_icon.ico"));
    }
}

QString recycle_bin_text() {
    return QString::fromStdString(recycle_bin_name());
}

QLabel* styled_label(const QString& text, const char* style, unsigned options, const char* name) {
    auto* label = new QLabel(text);
    if (style != nullptr) set_style_class(label, style);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    // The options are bits and can be combined: 3 gives a label that both wraps and can be
    // selected.
    label->setWordWrap((options & LABEL_WRAPPED) != 0);
    if ((options & LABEL_SELECTABLE) != 0) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return label;
}

QWidget* dialog_header_band(const QString& title, const QString& text, int wrap_width) {
    auto* header = new QWidget();
    header->setAttribute(Qt::WA_StyledBackground, true);
    set_style_class(header, "header");
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(4);
    auto* title_label = new QLabel(title);
    set_style_class(title_label, "dialog_title");
    auto* text_label = new QLabel(text);
    text_label->setObjectName(QStringLiteral("header_text"));
    set_style_class(text_label, "subtitle");
    text_label->setWordWrap(true);
    text_label->setMaximumWidth(wrap_width);
    layout->addWidget(title_label);
    layout->addWidget(text_label);
    return header;
}

QString check_glyph(bool checked) {
    return checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
}

QFont check_glyph_font() {
    QFont font;
    font.setPointSize(13);
    return font;
}

// The key and the click each hold their own copy of `toggle`, so state it captures by value is not
// shared between them. The selection model is looked up at each key press, so the table needs a
// model by then, not at the time of binding.
void bind_row_marking(QTableView* table, int check_column, std::function<void(int row)> toggle) {
    auto* space = new QAction(table);
    space->setObjectName(QStringLiteral("toggle_row_key"));
    space->setShortcut(QKeySequence(Qt::Key_Space));
    // Limits the key to the table itself, so Space still works normally in the window's buttons
    // and fields.
    space->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(space, &QAction::triggered, table, [table, toggle] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        // An invalid current index has row -1, which the check below turns into no action.
        const int row = rows.isEmpty() ? table->currentIndex().row() : rows.first().row();
        if (row >= 0) toggle(row);
    });
    table->addAction(space);
    QObject::connect(table, &QAbstractItemView::pressed, table,
                     [check_column, toggle](const QModelIndex& index) {
                         // The pressed signal comes for other mouse buttons too, so the left one
                         // is tested here; a right click must not change a mark.
                         if ((QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                             index.column() == check_column) {
                             toggle(index.row());
                         }
                     });
}

void configure_item_table(QTableView* table) {
    // Together with whole-row selection this leaves at most one selected row, so the first entry
    // bind_row_marking() reads is the only one.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->horizontalHeader()->setHighlightSections(false);
}

QPushButton* dialog_button(const QString& text, const char* object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setAutoDefault(false);
    return button;
}

// Centres on the reference window: 760 by 520 over a parent of 1200 by 800 at (100, 50) lands at
// (320, 190). A window larger than its reference starts at the reference's top left corner.
void center_window_on_parent(QWidget* window, QWidget* parent, int width, int height, bool show) {
    if (window == nullptr) return;
    window->ensurePolished();
    int w = width > 0 ? width : window->width();
    int h = height > 0 ? height : window->height();
    if (w <= 0) w = 760;
    if (h <= 0) h = 520;
    QWidget* reference = parent != nullptr ? parent : window->parentWidget();
    // Climbs to the top-level window, because a child widget's geometry is relative to its parent
    // and not to the screen.
    if (reference != nullptr) reference = reference->window();
    int x = 0;
    int y = 0;
    if (reference != nullptr) {
        const QRect frame = reference->geometry();
        x = frame.x() + std::max(0, (frame.width() - w) / 2);
        y = frame.y() + std::max(0, (frame.height() - h) / 2);
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen the size is zero, which puts the window at (0, 0).
        const QSize size = screen != nullptr ? screen->size() : QSize(0, 0);
        x = std::max(0, (size.width() - w) / 2);
        y = std::max(0, (size.height() - h) / 2);
    }
    window->setGeometry(x, y, w, h);
    if (show) {
        window->show();
        window->raise();
    }
}

FittingLabel::FittingLabel(const QString& text, qreal min_point_size, QWidget* parent)
    : QLabel(text, parent), min_point_size_(min_point_size) {}

// Tries the layouts in order of preference and returns the first that fits: one line, two lines,
// then shortened text at the smallest size.
FittingLabel::Fit FittingLabel::fit() const {
    const QRect area = contentsRect();
    const QString full = text();
    Fit result{font(), {full}, false};
    const qreal largest = result.font.pointSizeF();
    if (largest <= 0) return result;  // a pixel-sized font is left as it is
    const auto fits = [&](const QFont& font, const QStringList& lines) {
        const QFontMetricsF metrics(font);
        // Height matters only for several lines; a single line is judged by width alone. Half a
        // pixel of slack absorbs rounding, so two lines of 14.2 pass in a height of 28.
        if (metrics.lineSpacing() * lines.size() > area.height() + 0.5 && lines.size() > 1)
            return false;
        return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
            return metrics.horizontalAdvance(line) <= area.width();
        });
    };
    // One line, from the label's own size down.
    for (qreal size = largest; size >= min_point_size_ - 0.01; size -= 0.5) {
        // From 11 points with a minimum of 9 this tries 11, 10.5, 10, 9.5 and 9. The 0.01 in the
        // loop's limit keeps rounding from skipping the last step.
        result.font.setPointSizeF(size);
        if (fits(result.font, result.lines)) return result;
    }
    // Two lines, split at the separator nearest the middle.
    const QString separator = QStringLiteral(" \u2022 ");
    int best = -1;
    for (int at = full.indexOf(separator); at >= 0; at = full.indexOf(separator, at + 1)) {
        // In "A • BB • C" the separators are at 1 and 6 and the middle is 5, so 6 wins and the
        // lines are "A • BB" and "C". On a tie the earlier one stays.
        if (best < 0 || std::abs(at - full.size() / 2) < std::abs(best - full.size() / 2))
            best = at;
    }
    if (best >= 0) {
        const QStringList two = {full.left(best), full.mid(best + separator.size())};
        // Starts again from the full size, since the shorter lines may fit in a larger font than
        // the single line did.
        for (qreal size = largest; size >= min_point_size_ - 0.01; size -= 0.5) {
            result.font.setPointSizeF(size);
            if (fits(result.font, two)) {
                result.lines = two;
                return result;
            }
        }
    }
    result.font.setPointSizeF(min_point_size_);
    result.lines = {QFontMetrics(result.font).elidedText(full, Qt::ElideRight, area.width())};
    // elidedText() returns the text unchanged when it fits, so reaching this step does not by
    // itself mean a cut.
    result.cut = result.lines.front() != full;
    return result;
}

QFont FittingLabel::fitted_font() const {
    return fit().font;
}

QStringList FittingLabel::fitted_lines() const {
    return fit().lines;
}

bool FittingLabel::text_cut() const {
    return fit().cut;
}

void FittingLabel::paintEvent(QPaintEvent*) {
    const Fit fitted = fit();
    const QString tip = fitted.cut ? text() : QString();
    // Compared first so that repaints do not send a tool tip change each time. An old tip is
    // cleared once the text fits again.
    if (toolTip() != tip) setToolTip(tip);
    QPainter painter(this);
    painter.setFont(fitted.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()),
                     fitted.lines.join(QLatin1Char('\n')));
}

}  // namespace clearvane::ui
