/*
 * Holds the main window's shortcut table and turns the keys of one entry into display text. The
 * table is built on the first call to main_window_shortcuts, and later calls hand out the same
 * instance by reference. shortcut_keys_text reads only the keys of the entry it is given, so it
 * depends on neither the command nor the description.
 */
#include "ui/shortcuts.hpp"

#include <QKeySequence>
#include <QStringList>

namespace clearvane::ui {

namespace {

QKeyCombination ctrl(Qt::Key key) {
    return QKeyCombination(Qt::ControlModifier, key);
}

}  // namespace

const std::vector<KeyboardShortcut>& main_window_shortcuts() {
    // A row that leaves out its last value gets results_table_only = false. Only toggle_row sets
    // it, because its key is a bare Space, which text fields and buttons also use.
    static const std::vector<KeyboardShortcut> shortcuts = {
        {ShortcutCommand::browse, {ctrl(Qt::Key_O)}, QStringLiteral("Browse for a workspace")},
        {ShortcutCommand::scan,
         {ctrl(Qt::Key_R), QKeyCombination(Qt::Key_F5)},
         QStringLiteral("Scan workspace")},
        {ShortcutCommand::focus_filter,
         {ctrl(Qt::Key_F)},
         QStringLiteral("Focus the results filter")},
        {ShortcutCommand::toggle_row,
         {QKeyCombination(Qt::Key_Space)},
         QStringLiteral("Toggle the highlighted result row"),
         true},
        {ShortcutCommand::toggle_all_visible,
         {ctrl(Qt::Key_A)},
         QStringLiteral("Select/deselect all visible results")},
        {ShortcutCommand::toggle_low_risk,
         {ctrl(Qt::Key_L)},
         QStringLiteral("Select/deselect all visible low-risk results")},
        {ShortcutCommand::toggle_review_needed,
         {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_L)},
         QStringLiteral("Select/deselect all visible review-needed results")},
        {ShortcutCommand::preview_cleanup,
         {ctrl(Qt::Key_P)},
         QStringLiteral("Preview selected cleanup")},
        {ShortcutCommand::export_report, {ctrl(Qt::Key_E)}, QStringLiteral("Export scan report")},
        {ShortcutCommand::open_insights, {ctrl(Qt::Key_I)}, QStringLiteral("View scan analysis")},
        {ShortcutCommand::open_activity_log,
         {ctrl(Qt::Key_G)},
         QStringLiteral("Open Activity Log")},
    };
    return shortcuts;
}

// Alternatives are joined with " / " in table order, while modifiers stay within one part:
// toggle_review_needed gives "Ctrl+Shift+L" with no separator. An entry without keys gives an
// empty string.
QString shortcut_keys_text(const KeyboardShortcut& shortcut) {
    QStringList parts;
    for (const QKeyCombination& keys : shortcut.keys) {
        // The portable form, so the list reads the same on every platform ("Ctrl", not "⌘").
        parts << QKeySequence(keys).toString(QKeySequence::PortableText);
    }
    return parts.join(QStringLiteral(" / "));
}

}  // namespace clearvane::ui
