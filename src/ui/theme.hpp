#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace clearvane::ui {

inline const QString THEME_BG = "#f6f8fb";
inline const QString THEME_PANEL = "#ffffff";
inline const QString THEME_HEADER = "#0f172a";
inline const QString THEME_HEADER_2 = "#1e293b";
inline const QString THEME_TEXT = "#111827";
inline const QString THEME_MUTED = "#64748b";
inline const QString THEME_BORDER = "#d8dee9";
inline const QString THEME_ACCENT = "#2563eb";
inline const QString THEME_ACCENT_DARK = "#1d4ed8";
inline const QString THEME_SUCCESS = "#166534";
inline const QString THEME_WARNING = "#92400e";
inline const QString THEME_DANGER = "#991b1b";

// Row backgrounds of the results table.
inline const QString ROW_CHECKED_BG = "#eff6ff";
inline const QString ROW_ODD_BG = "#f8fafc";

// "Segoe UI" where installed; on Windows without it the face shipped beside the program;
// else the system's sans-serif family.
QString theme_font_family();

// "windowsvista" on Windows (when its plugin is there), "Fusion" elsewhere.
QString theme_style_name();

// The one application stylesheet: every named style is a value of the "cvStyle" property.
QString application_stylesheet();

// Application font and stylesheet.
void apply_theme(QApplication& app);

// Gives a widget one of the named styles of the stylesheet ("card", "muted", "accent", ...).
void set_style_class(QWidget* widget, const char* style);

}  // namespace clearvane::ui
