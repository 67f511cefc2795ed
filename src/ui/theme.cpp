/*
 * Gives the application its look: font, widget style, palette and one stylesheet. apply_theme is
 * the entry point and puts the other functions together; it needs a live QApplication and should
 * run before windows are built. Colours start as the THEME_ constants and reach the screen by
 * three routes: substituted into the stylesheet, set on the palette, and read directly by the
 * check box painter. After that, single widgets choose a look through set_style_class, whose names
 * must match the cvStyle selectors in the stylesheet.
 */
#include "ui/theme.hpp"

#include <algorithm>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "platform/os.hpp"
#include "storage/data_dirs.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

// Draws the check boxes of the theme: a rounded box, filled with the accent colour and
// ticked in white when checked. Colours come from the theme, not from the palette: a
// stylesheet rule on a check box makes its palette transparent, which left the style's own
// box without an outline.
class CheckBoxStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    // Only the check box indicator is drawn here; every other element goes on to the wrapped
    // style. The state is read from the option's flags: State_On for checked, State_NoChange for
    // the partly checked state of a tri-state box, and neither for an empty one.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = (option->state & State_Enabled) != 0;
        const bool on = (option->state & State_On) != 0;
        const bool partial = (option->state & State_NoChange) != 0;
        // A disabled box never counts as hovered, so it keeps its pale colours under the mouse.
        const bool hover = enabled && (option->state & State_MouseOver) != 0;
        // A 1-pixel line is centred on its coordinates, so the half-pixel inset puts the outline
        // on whole pixels and keeps it inside the rectangle. A 14-pixel-wide rectangle at x = 0
        // gives a box from 0.5 to 13.5, which is 13 wide.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // The outline turns to the dark accent for a checked or hovered box. A partly checked box
        // that is not hovered keeps the grey outline around its accent fill.
        QColor border(enabled ? (hover || on ? THEME_ACCENT_DARK : QStringLiteral("#64748b"))
                              : QStringLiteral("#cbd5e1"));
        QColor fill(enabled ? THEME_PANEL : QStringLiteral("#f1f5f9"));
        if (on || partial) fill = QColor(enabled ? THEME_ACCENT : QStringLiteral("#93c5fd"));
        // The painter belongs to the caller and goes on to draw other things, so the pen, brush
        // and antialiasing set below must be undone by the matching restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(border, 1.0));
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 3.0, 3.0);
        const qreal w = box.width();
        const qreal h = box.height();
        // The stroke grows with the box but is never thinner than 1.6: a width of 13 gives about
        // 1.86, while anything below 11.2 gets the minimum.
        QPen mark(QColor(QStringLiteral("#ffffff")), std::max<qreal>(1.6, w / 7.0), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(mark);
        if (on) {
            // The points are fractions of the box, so the tick scales with it: down from the left
            // to the low point at 42% across and 72% down, then up to the right.
            const QPointF tick[] = {box.topLeft() + QPointF(w * 0.22, h * 0.52),
                                    box.topLeft() + QPointF(w * 0.42, h * 0.72),
                                    box.topLeft() + QPointF(w * 0.78, h * 0.30)};
            painter->drawPolyline(tick, 3);
        } else if (partial) {
            painter->drawLine(box.topLeft() + QPointF(w * 0.25, h * 0.5),
                              box.topLeft() + QPointF(w * 0.75, h * 0.5));
        }
        painter->restore();
    }
};

// A Windows without Segoe UI (Wine, trimmed-down installs) has no good sans-serif face
// to fall back on, and text would come out in a serif one: the faces shipped in fonts/
// beside the program stand in. The first family registered is the one used.
QString shipped_font_family() {
    const QDir folder(qstring_from_path(resource_path("fonts")));
    QString family;
    for (const QString& name :
         folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        // A file that cannot be loaded gives the id -1, for which the family list is empty, so it
        // is passed over. The loop goes on after a family is found so that the remaining files,
        // such as other weights of the same family, are registered too.
        const int id = QFontDatabase::addApplicationFont(folder.filePath(name));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    return family;
}

}  // namespace

// The family is worked out once, on the first call, and kept for the life of the program, so the
// shipped fonts are registered at most once and fonts installed later go unnoticed. The first call
// must come after the QApplication exists, because QFontDatabase needs it.
QString theme_font_family() {
    static const QString family = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) {
            return QStringLiteral("Segoe UI");
        }
        if (is_windows()) {
            const QString shipped = shipped_font_family();
            if (!shipped.isEmpty()) return shipped;
        }
        // Reached outside Windows when Segoe UI is absent, and on Windows when no shipped font
        // could be loaded either.
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString theme_style_name() {
    // Windows draws scroll bars, drop-downs and menus in its own style; Fusion elsewhere
    // honours the stylesheet fully. A missing style plugin falls back to Fusion.
    if (is_windows() &&
        QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive)) {
        return QStringLiteral("windowsvista");
    }
    return QStringLiteral("Fusion");
}

// The sheet is written with @NAME placeholders that are replaced by the theme colours at the end.
// When rules compete, the more specific selector wins: the card rule for QLabel outranks a plain
// QLabel[cvStyle="chip"], so a chip inside a card would lose its background without the separate
// card rule for it. A new label style with its own background needs such a rule as well if it is
// to be used inside a card.
QString application_stylesheet() {
    QString css = QStringLiteral(R"(
QMainWindow, QDialog, QWidget#central, QWidget[cvStyle="window"] { background: @BG; }
QWidget { color: @TEXT; }
QLabel { background: transparent; color: @TEXT; }
QLabel[cvStyle="muted"] { color: @MUTED; }
QLabel[cvStyle="bold"] { font-weight: bold; }
QLabel[cvStyle="window_heading"] { font-size: 18pt; font-weight: bold; }
QLabel[cvStyle="section_heading"] { font-size: 11pt; font-weight: bold; }
QLabel[cvStyle="summary"] { font-weight: bold; font-size: 10pt; color: @TEXT; }
QLabel[cvStyle="caption"] { color: @MUTED; font-weight: bold; font-size: 8pt; }
QLabel[cvStyle="stat_value"] { color: @TEXT; font-weight: bold; font-size: 14pt; }
QLabel[cvStyle="chip"] { color: #0f172a; background: #e0f2fe; font-weight: bold; font-size: 9pt;
    padding: 3px 8px; border-radius: 4px; }
QLabel[cvStyle="guidance"] { background: #f8fafc; border: 1px solid @BORDER; padding: 8px; }
QLabel[cvStyle="safety_badge"] { color: @SUCCESS; background: #ecfdf5; font-weight: bold;
    font-size: 9pt; padding: 4px 8px; border-radius: 4px; }
QLabel[cvStyle="inspector"] { background: @PANEL; border: 1px solid @BORDER; padding: 6px; }
QWidget[cvStyle="header"] { background: @HEADER; }
QLabel[cvStyle="title"] { color: #ffffff; font-size: 22pt; font-weight: bold; }
QLabel[cvStyle="subtitle"] { color: #cbd5e1; font-size: 10pt; }
QLabel[cvStyle="dialog_title"] { color: #ffffff; font-size: 20pt; font-weight: bold; }
QLabel[cvStyle="dialog_heading"] { font-size: 16pt; font-weight: bold; }
QLabel[cvStyle="preview_summary"] { font-size: 11pt; font-weight: bold; }
QLabel[cvStyle="complete_summary"] { font-size: 12pt; font-weight: bold; }
QLabel[cvStyle="version_badge"] { color: #ffffff; background: @HEADER_2; font-weight: bold;
    font-size: 9pt; padding: 4px 10px; border-radius: 4px; }
QLabel[cvStyle="safety_note"] { color: @SUCCESS; background: #ecfdf5; font-weight: bold;
    padding: 8px; }
QLabel[cvStyle="info_hint"] { color: @ACCENT_DARK; background: #eff6ff; font-weight: bold;
    padding: 6px; }
QPlainTextEdit[cvStyle="text_box"] { background: #ffffff; color: @TEXT; border: 1px solid @BORDER; }
QTextEdit[cvStyle="detail_text"] { background: @BG; color: @TEXT; border: none; }
QLabel[cvStyle="card_title"] { font-size: 12pt; font-weight: bold; }
QLabel[cvStyle="analysis_value"] { font-size: 12pt; font-weight: bold; color: @TEXT; }
QFrame[cvStyle="card"] QLabel[cvStyle="note_box"] { background: #f8fafc; color: @MUTED; padding: 8px; }
QLabel[cvStyle="muted_italic"] { color: @MUTED; font-style: italic; }
QFrame[cvStyle="card"] QLabel[cvStyle="risk_low_header"] { background: #ecfdf5; color: @SUCCESS; font-weight: bold;
    padding: 6px 10px; }
QFrame[cvStyle="card"] QLabel[cvStyle="risk_review_header"] { background: #fffbeb; color: #b45309; font-weight: bold;
    padding: 6px 10px; }
QFrame[cvStyle="card"] QLabel[cvStyle="risk_caution_header"] { background: #fef2f2; color: @DANGER; font-weight: bold;
    padding: 6px 10px; }
QFrame[cvStyle="card"] { background: @PANEL; border: 1px solid @BORDER; border-radius: 6px; }
QFrame[cvStyle="card"] QLabel { background: @PANEL; }
QFrame[cvStyle="card"] QLabel[cvStyle="guidance"] { background: #f8fafc; }
QFrame[cvStyle="card"] QLabel[cvStyle="chip"] { background: #e0f2fe; }
QGroupBox { background: @BG; border: 1px solid @BORDER; border-radius: 6px; margin-top: 14px;
    padding-top: 6px; font-weight: bold; font-size: 10pt; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; background: @BG;
    color: @TEXT; }
QGroupBox QLabel { font-weight: normal; }
QLineEdit { background: #ffffff; border: 1px solid @BORDER; border-radius: 4px; padding: 4px 6px; }
QLineEdit:focus { border: 1px solid @ACCENT; }
QComboBox { background: #ffffff; border: 1px solid @BORDER; border-radius: 4px; padding: 3px 6px; }
QComboBox QAbstractItemView { background: #ffffff; selection-background-color: #dbeafe;
    selection-color: @TEXT; }
QCheckBox { background: transparent; color: @TEXT; }
QCheckBox:focus { color: @ACCENT_DARK; }
QWidget[cvStyle="panel"] { background: @PANEL; }
QPushButton { background: #e5e7eb; color: @TEXT; border: none; border-radius: 4px;
    padding: 6px 12px; }
QPushButton:hover, QPushButton:pressed { background: #d1d5db; }
QPushButton:disabled { color: #9ca3af; }
QPushButton[cvStyle="accent"] { background: @ACCENT; color: #ffffff; font-weight: bold; }
QPushButton[cvStyle="accent"]:hover, QPushButton[cvStyle="accent"]:pressed {
    background: @ACCENT_DARK; }
QPushButton[cvStyle="accent"]:disabled { background: #93c5fd; color: #f8fafc; }
QPushButton[cvStyle="danger"] { background: #fee2e2; color: @DANGER; font-weight: bold; }
QPushButton[cvStyle="danger"]:hover, QPushButton[cvStyle="danger"]:pressed { background: #fecaca; }
QPushButton[cvStyle="danger"]:disabled { color: #d6a5a5; }
QTableView { background: @PANEL; color: @TEXT; border: 1px solid @BORDER; gridline-color: @BORDER;
    selection-background-color: #dbeafe; selection-color: @TEXT; }
QHeaderView::section { background: #eef2f7; color: @TEXT; font-weight: bold; font-size: 9pt;
    border: none; border-right: 1px solid @BORDER; border-bottom: 1px solid @BORDER;
    padding: 4px 6px; }
QProgressBar { background: #ffffff; border: 1px solid @BORDER; border-radius: 4px; max-height: 10px; }
QProgressBar::chunk { background: @ACCENT; }
QToolTip { color: #ffffff; background: #111827; border: 1px solid #111827;
    padding: 4px 6px; font-size: 9pt; }
QMenu { background: #ffffff; border: 1px solid @BORDER; }
QMenu::item:selected { background: #dbeafe; color: @TEXT; }
)");
    // Replacement is plain text and runs in this order, so a name that begins with another must
    // come before it. If @HEADER were replaced first, @HEADER_2 would turn into "#0f172a_2", which
    // is no colour; @ACCENT_DARK and @ACCENT depend on the same rule.
    const std::pair<const char*, const QString*> colours[] = {
        {"@BG", &THEME_BG},
        {"@PANEL", &THEME_PANEL},
        {"@HEADER_2", &THEME_HEADER_2},
        {"@HEADER", &THEME_HEADER},
        {"@TEXT", &THEME_TEXT},
        {"@MUTED", &THEME_MUTED},
        {"@BORDER", &THEME_BORDER},
        {"@ACCENT_DARK", &THEME_ACCENT_DARK},
        {"@ACCENT", &THEME_ACCENT},
        {"@SUCCESS", &THEME_SUCCESS},
        {"@WARNING", &THEME_WARNING},
        {"@DANGER", &THEME_DANGER},
    };
    for (const auto& [name, value] : colours) css.replace(QLatin1String(name), *value);
    return css;
}

// The style is set first, then the font and palette, and the stylesheet last, once the font family
// it may need on Windows is known.
void apply_theme(QApplication& app) {
    // A style that honours stylesheets fully (Fusion; the native one on Windows) with the
    // theme's check boxes; a failure keeps the default.
    if (QStyle* style = QStyleFactory::create(theme_style_name())) {
        // The proxy takes ownership of the style it wraps, and the application takes ownership of
        // the proxy, so neither is deleted here.
        app.setStyle(new CheckBoxStyle(style));
    }
    QFont font(theme_font_family());
    // This is the size for text whose stylesheet rule names none; rules with their own font-size
    // override it.
    font.setPointSize(10);
    app.setFont(font);
    // What the stylesheet does not paint (tab pages, scroll areas' viewports, the style's own
    // check boxes) takes the theme's colours from the palette.
    QPalette palette = app.palette();
    // Without a colour group, setColor covers active, inactive and disabled widgets alike. Roles
    // not named here keep the values the application palette already had.
    palette.setColor(QPalette::Window, QColor(THEME_BG));
    palette.setColor(QPalette::WindowText, QColor(THEME_TEXT));
    palette.setColor(QPalette::Base, QColor(THEME_PANEL));
    palette.setColor(QPalette::Text, QColor(THEME_TEXT));
    palette.setColor(QPalette::Highlight, QColor(THEME_ACCENT));
    app.setPalette(palette);
    QString css = application_stylesheet();
    // Windows gives menus, item views, tooltips and message boxes fonts of their own (Qt's
    // per-class fonts from the system settings, read again whenever they change): the one
    // family goes to every widget, whatever the system names there.
    if (is_windows())
        css.prepend(QStringLiteral("QWidget { font-family: \"%1\"; }\n").arg(font.family()));
    // The Windows font rule stands at the front and names only a family, so the sizes and weights
    // in the rules after it still apply.
    app.setStyleSheet(css);
}

// The name is stored as a dynamic property, which the stylesheet's attribute selectors compare. Qt
// does not restyle a widget already polished when such a property changes, so call this before the
// widget is shown, or unpolish and polish it afterwards. A name that no selector uses simply has
// no effect.
void set_style_class(QWidget* widget, const char* style) {
    widget->setProperty("cvStyle", QString::fromLatin1(style));
}

}  // namespace clearvane::ui
