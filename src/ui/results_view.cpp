/*
 * Connects the results table, its filter fields and the panels around it to the ResultsState held
 * by the model. Most actions change the state first and then call apply_filter, which rereads the
 * fields, rebuilds the rows and refreshes the detail panel and the summary. Flipping one row skips
 * the rebuild and refreshes just the summary. The path actions start from the highlighted row,
 * which is separate from the marks that choose items for cleanup.
 */
#include <filesystem>
#include <utility>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "core/scan_modes.hpp"
#include "platform/path_text.hpp"
#include "ui/detail_text.hpp"
#include "ui/insights_chart.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

std::vector<CleanupItem>& ClearvaneApp::all_items() {
    return model_->state().items();
}

const std::vector<CleanupItem>& ClearvaneApp::all_items() const {
    // Constness of this object does not reach through model_, so as_const is needed to pick the
    // read-only state() overload.
    return std::as_const(*model_).state().items();
}

Column ClearvaneApp::sort_column() const {
    return model_->state().sort_column();
}

bool ClearvaneApp::sort_desc() const {
    return model_->state().sort_desc();
}

FilterValues ClearvaneApp::filter_values() const {
    FilterValues values;
    values.search_text = search_entry_->text().toStdString();
    // "All risks" carries no level.
    const QVariant risk = risk_combo_->currentData();
    // With no level the optional filter stays unset, and items of each risk pass.
    if (risk.isValid()) values.risk_filter = static_cast<RiskLevel>(risk.toInt());
    values.min_age_days = min_age_entry_->text().toStdString();
    values.min_size_mb = min_size_entry_->text().toStdString();
    values.min_project_idle_days = min_project_idle_entry_->text().toStdString();
    values.min_frees_mb = min_frees_entry_->text().toStdString();
    return values;
}

// Does nothing while there is no table. The rebuild resets the model and so clears the highlight,
// which is why the detail panel is updated after it and not before.
void ClearvaneApp::apply_filter() {
    if (tree_ == nullptr) return;
    model_->state().set_filter(filter_values());
    model_->rebuild();
    update_detail_panel();
    refresh_summary();
}

void ClearvaneApp::reset_filters() {
    // One rebuild at the end instead of one per field.
    const QSignalBlocker block_search(search_entry_);
    // The blockers last until the function returns, so the fields stay silent and apply_filter has
    // to be called by hand at the end.
    const QSignalBlocker block_risk(risk_combo_);
    const QSignalBlocker block_age(min_age_entry_);
    const QSignalBlocker block_size(min_size_entry_);
    const QSignalBlocker block_idle(min_project_idle_entry_);
    const QSignalBlocker block_frees(min_frees_entry_);
    search_entry_->clear();
    risk_combo_->setCurrentIndex(0);
    min_age_entry_->setText(QStringLiteral("0"));
    min_size_entry_->setText(QStringLiteral("0"));
    min_project_idle_entry_->setText(QStringLiteral("0"));
    min_frees_entry_->setText(QStringLiteral("0"));
    apply_filter();
}

void ClearvaneApp::sort_by(Column column) {
    model_->state().sort_by(column);
    apply_filter();
}

// Gives -1 when no row is highlighted, and the first one if there are several.
int ClearvaneApp::highlighted_row() const {
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// has_row tells "no row highlighted" apart from "row without an item", since both return null.
const CleanupItem* ClearvaneApp::highlighted_item(bool* has_row) const {
    const int row = highlighted_row();
    *has_row = row >= 0;
    return row >= 0 ? model_->item_at_row(row) : nullptr;
}

void ClearvaneApp::toggle_selected_row() {
    const int row = highlighted_row();
    if (row >= 0) toggle_item(row);
}

// The rows are not refiltered or resorted, so the item stays under the user's cursor even when the
// table is sorted by mark.
void ClearvaneApp::toggle_item(int row) {
    if (model_->item_at_row(row) == nullptr) return;
    model_->toggle_row(row);
    refresh_summary();
}

// The marks are changed directly in the state, so the table shows them only after the rebuild in
// apply_filter. The status text is taken from the change itself and shown last.
void ClearvaneApp::toggle_all_visible() {
    const QString status = qtext(model_->state().toggle_all_visible());
    apply_filter();
    set_status(status);
}

void ClearvaneApp::toggle_by_risk(RiskLevel risk) {
    const QString status = qtext(model_->state().toggle_by_risk(risk));
    apply_filter();
    set_status(status);
}

void ClearvaneApp::clear_selection() {
    model_->state().clear_marks();
    apply_filter();
    set_status(QStringLiteral("Selection cleared."));
}

std::vector<CleanupItem> ClearvaneApp::selected_items() const {
    return model_->state().marked_items();
}

void ClearvaneApp::clear_scan_results() {
    // Tests the whole list, not the visible rows: results hidden by a filter can still be cleared.
    if (all_items().empty()) {
        set_status(QStringLiteral("No scan results to clear."));
        return;
    }
    model_->clear();
    last_scan_root_.reset();
    detail_label_->set_text(INITIAL_DETAIL);
    refresh_summary();
    set_status(QStringLiteral("Scan results cleared. No files were changed."));
}

void ClearvaneApp::refresh_summary() {
    ResultsState& results = model_->state();
    stat_visible_->setText(qtext(results.visible_text()));
    // Everything else depends on the whole list and its marks only, not on the filters: a
    // filter keystroke with 100,000 candidates must not recount them.
    bool changed = false;
    const ResultsSummary& summary =
        results.summary(store_.scan_mode(), store_.settings().include_caution, &changed);
    // Set before the early return because a cleanup can start or end without any change to the
    // summary, and the button must follow that too.
    cleanup_button_->setEnabled(summary.marked > 0 && !cleanup_running());
    if (!changed) return;
    summary_label_->setText(qtext(summary.line));
    stat_found_->setText(qtext(summary.found));
    stat_size_->setText(qtext(summary.size));
    stat_selected_->setText(qtext(summary.selected));
    stat_risk_->setText(qtext(summary.risk_mix));
    guidance_label_->setText(qtext(summary.guidance));
    // The chart repaints when the event loop is idle, once per burst of refreshes.
    if (mini_insights_canvas_ != nullptr) mini_insights_canvas_->set_results(results.items());
}

void ClearvaneApp::update_detail_panel() {
    const int row = highlighted_row();
    if (row < 0) {
        detail_label_->set_text(INITIAL_DETAIL);
        return;
    }
    const CleanupItem* item = model_->item_at_row(row);
    if (item == nullptr) return;
    detail_label_->set_text(qtext(item_detail_text(*item)));
}

// The position is in viewport coordinates, as indexAt expects, so the viewport also maps it to the
// screen. The clicked row is highlighted first because the path actions work on the highlighted
// row.
void ClearvaneApp::show_context_menu(const QPoint& position) {
    const QModelIndex index = tree_->indexAt(position);
    if (!index.isValid()) return;
    tree_->selectRow(index.row());
    context_menu_->popup(tree_->viewport()->mapToGlobal(position));
}

// Shows the hint only when no row is highlighted. Callers must still check for null.
const CleanupItem* ClearvaneApp::highlighted_item_for_action() {
    bool has_row = false;
    const CleanupItem* item = highlighted_item(&has_row);
    if (!has_row) dialogs_->show_info(this, QStringLiteral("Select an item first."));
    return item;
}

void ClearvaneApp::open_selected_path() {
    const CleanupItem* item = highlighted_item_for_action();
    if (item == nullptr) return;
    const std::filesystem::path path = path_from_text(item->path);
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as "not a directory" instead of
    // throwing, so the parent is opened. For a file /a/b/x.log that is /a/b.
    const std::filesystem::path folder =
        std::filesystem::is_directory(path, error) ? path : path.parent_path();
    try {
        dialogs_->open_folder(folder);
    } catch (const std::exception& failure) {
        dialogs_->show_error(this,
                             QStringLiteral("Could not open folder:\n\n") + qtext(failure.what()));
    }
}

void ClearvaneApp::copy_selected_path() {
    const CleanupItem* item = highlighted_item_for_action();
    if (item == nullptr) return;
    QGuiApplication::clipboard()->setText(qtext(item->path));
    set_status(QStringLiteral("Path copied to clipboard. No files were copied or changed."));
}

}  // namespace clearvane::ui
