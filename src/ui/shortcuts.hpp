#pragma once

#include <vector>

#include <QKeyCombination>
#include <QString>

namespace clearvane::ui {

// The operations the main window's keyboard shortcuts run.
enum class ShortcutCommand {
    browse,
    scan,
    focus_filter,
    toggle_row,
    toggle_all_visible,
    toggle_low_risk,
    toggle_review_needed,
    preview_cleanup,
    export_report,
    open_insights,
    open_activity_log,
};

// One binding of the main window: its keys, what it does, and whether it acts only while
// the results table has the keyboard focus.
struct KeyboardShortcut {
    ShortcutCommand command;
    std::vector<QKeyCombination> keys;
    QString description;
    bool results_table_only = false;
};

// Every shortcut of the main window, in the order the shortcuts window lists them. The
// window binds its keys from this table, so the list shown to the user cannot drift from it.
const std::vector<KeyboardShortcut>& main_window_shortcuts();

// The keys as shown to the user: "Ctrl+R / F5".
QString shortcut_keys_text(const KeyboardShortcut& shortcut);

}  // namespace clearvane::ui
