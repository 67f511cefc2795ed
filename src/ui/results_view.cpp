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

#include "core/insights.hpp"
#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "platform/path_text.hpp"
#include "ui/insights_chart.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"

namespace clearvane::ui {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

const QString BULLET = QStringLiteral(" \u2022 ");

}  // namespace

std::vector<CleanupItem>& ClearvaneApp::all_items() {
    return model_->items();
}

const std::vector<CleanupItem>& ClearvaneApp::all_items() const {
    return model_->items();
}

FilterValues ClearvaneApp::filter_values() const {
    FilterValues values;
    values.search_text = search_entry_->text().toStdString();
    values.risk_filter = risk_combo_->currentText().toStdString();
    values.min_age_days = min_age_entry_->text().toStdString();
    values.min_size_mb = min_size_entry_->text().toStdString();
    return values;
}

void ClearvaneApp::apply_filter() {
    if (tree_ == nullptr) return;
    model_->rebuild(filter_values(), sort_column_, sort_desc_);
    update_detail_panel();
    refresh_summary();
}

void ClearvaneApp::reset_filters() {
    // One rebuild at the end instead of one per field.
    const QSignalBlocker block_search(search_entry_);
    const QSignalBlocker block_risk(risk_combo_);
    const QSignalBlocker block_age(min_age_entry_);
    const QSignalBlocker block_size(min_size_entry_);
    search_entry_->clear();
    risk_combo_->setCurrentIndex(0);
    min_age_entry_->setText(QStringLiteral("0"));
    min_size_entry_->setText(QStringLiteral("0"));
    apply_filter();
}

void ClearvaneApp::sort_by(const std::string& column) {
    if (column == sort_column_) {
        sort_desc_ = !sort_desc_;
    } else {
        sort_column_ = column;
        sort_desc_ = sort_descending_by_default(column);
    }
    apply_filter();
}

int ClearvaneApp::highlighted_row() const {
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

const CleanupItem* ClearvaneApp::highlighted_item(bool* has_row) const {
    const int row = highlighted_row();
    *has_row = row >= 0;
    return row >= 0 ? model_->item_at_row(row) : nullptr;
}

void ClearvaneApp::toggle_selected_row() {
    const int row = highlighted_row();
    if (row >= 0) toggle_item(row);
}

void ClearvaneApp::toggle_item(int row) {
    if (model_->item_at_row(row) == nullptr) return;
    model_->toggle_row(row);
    refresh_summary();
}

std::vector<std::pair<int, CleanupItem*>> ClearvaneApp::visible_row_items() {
    std::vector<std::pair<int, CleanupItem*>> rows;
    const int count = model_->rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        if (CleanupItem* item = model_->item_at_row(row)) rows.emplace_back(row, item);
    }
    return rows;
}

void ClearvaneApp::set_visible_items_selected(const std::vector<std::pair<int, CleanupItem*>>& rows,
                                              bool marked) {
    for (const auto& [row, item] : rows) item->selected = marked;
    model_->marks_changed();
    apply_filter();
}

void ClearvaneApp::toggle_all_visible() {
    const auto rows = visible_row_items();
    if (rows.empty()) {
        set_status(QStringLiteral("No visible items to select."));
        return;
    }
    const bool all_marked = std::all_of(rows.begin(), rows.end(),
                                        [](const auto& pair) { return pair.second->selected; });
    set_visible_items_selected(rows, !all_marked);
    set_status((all_marked ? QStringLiteral("Deselected all ") : QStringLiteral("Selected all ")) +
               qtext(format_count(rows.size())) + QStringLiteral(" visible item(s)."));
}

void ClearvaneApp::toggle_by_risk(RiskLevel risk) {
    std::vector<std::pair<int, CleanupItem*>> rows;
    for (const auto& pair : visible_row_items()) {
        if (pair.second->risk == risk) rows.push_back(pair);
    }
    const QString label = qtext(risk_text(risk)).toLower();
    if (rows.empty()) {
        set_status(QStringLiteral("No visible ") + label + QStringLiteral(" items to select."));
        return;
    }
    const bool all_marked = std::all_of(rows.begin(), rows.end(),
                                        [](const auto& pair) { return pair.second->selected; });
    set_visible_items_selected(rows, !all_marked);
    set_status((all_marked ? QStringLiteral("Deselected all ") : QStringLiteral("Selected all ")) +
               qtext(format_count(rows.size())) + QStringLiteral(" visible ") + label +
               QStringLiteral(" item(s)."));
}

void ClearvaneApp::clear_selection() {
    for (CleanupItem& item : all_items()) item.selected = false;
    apply_filter();
    set_status(QStringLiteral("Selection cleared."));
}

std::vector<CleanupItem> ClearvaneApp::selected_items() const {
    std::vector<CleanupItem> marked;
    for (const CleanupItem& item : all_items()) {
        if (item.selected) marked.push_back(item);
    }
    return marked;
}

void ClearvaneApp::clear_scan_results() {
    if (all_items().empty()) {
        set_status(QStringLiteral("No scan results to clear."));
        return;
    }
    model_->clear();
    last_scan_root_.reset();
    detail_label_->setText(INITIAL_DETAIL);
    refresh_summary();
    // The recommendation of an empty list is this same text.
    guidance_label_->setText(
        QStringLiteral("No cleanup candidates found yet. Scan a workspace, "
                       "then review each item before approving cleanup."));
    set_status(QStringLiteral("Scan results cleared. No files were changed."));
}

void ClearvaneApp::refresh_summary() {
    const std::vector<CleanupItem>& items = std::as_const(*model_).items();
    stat_visible_->setText(qtext(format_count(static_cast<std::uint64_t>(model_->rowCount()))) +
                           QStringLiteral(" visible"));
    // Everything else depends on the whole list and its marks only, not on the filters: a
    // filter keystroke with 100,000 candidates must not recount them.
    const ScanMode mode = store_.scan_mode();
    const bool custom_caution = store_.settings().include_caution;
    if (summary_generation_ == model_->generation() && summary_mode_ == mode &&
        summary_caution_ == custom_caution) {
        cleanup_button_->setEnabled(summary_marked_ > 0 && !cleanup_running());
        return;
    }
    summary_generation_ = model_->generation();
    summary_mode_ = mode;
    summary_caution_ = custom_caution;
    const ItemSummary tally = summarize(items);
    const std::uint64_t total = tally.total_bytes;
    const std::uint64_t marked = tally.marked;
    const std::uint64_t marked_bytes = tally.marked_bytes;
    const std::uint64_t low = tally.low;
    const std::uint64_t review = tally.review;
    const std::uint64_t caution = tally.caution;
    const std::uint64_t long_paths = tally.long_path_warnings;
    const QString count = qtext(format_count(items.size()));
    const QString bytes = qtext(format_bytes_unsigned(total));
    const QString selected_bytes = qtext(format_bytes_unsigned(marked_bytes));
    summary_label_->setText(count + QStringLiteral(" items") + BULLET + bytes +
                            QStringLiteral(" found") + BULLET + qtext(format_count(marked)) +
                            QStringLiteral(" selected") + BULLET + selected_bytes +
                            QStringLiteral(" selected"));
    stat_found_->setText(count);
    stat_size_->setText(bytes);
    stat_selected_->setText(qtext(format_count(marked)) + QStringLiteral(" / ") + selected_bytes);
    QStringList mix = {qtext(format_count(low)) + QStringLiteral(" low"),
                       qtext(format_count(review)) + QStringLiteral(" review"),
                       qtext(format_count(caution)) + QStringLiteral(" caution")};
    if (long_paths != 0) mix << qtext(format_count(long_paths)) + QStringLiteral(" long-path");
    stat_risk_->setText(mix.join(BULLET));
    summary_marked_ = marked;
    cleanup_button_->setEnabled(marked > 0 && !cleanup_running());
    update_guidance();
}

void ClearvaneApp::update_guidance() {
    const std::vector<CleanupItem>& items = std::as_const(*model_).items();
    guidance_label_->setText(qtext(
        recommendation_for_items(items, store_.scan_mode(), store_.settings().include_caution)));
    // The chart repaints when the event loop is idle, once per burst of refreshes.
    if (mini_insights_canvas_ != nullptr) mini_insights_canvas_->set_results(items);
}

void ClearvaneApp::update_detail_panel() {
    const int row = highlighted_row();
    if (row < 0) {
        detail_label_->setText(INITIAL_DETAIL);
        return;
    }
    const CleanupItem* item = model_->item_at_row(row);
    if (item == nullptr) return;
    std::error_code error;
    const bool exists = std::filesystem::exists(
                            std::filesystem::symlink_status(path_from_text(item->path), error)) &&
                        !error;
    QString safety = exists ? QStringLiteral(
                                  "Path safety: scan-time check looks OK. The final "
                                  "dry-run preview revalidates this item before cleanup.")
                            : QStringLiteral(
                                  "Current status: source path no longer exists. The "
                                  "final dry-run preview will block this item.");
    QString length_line = QStringLiteral("Path length: ") +
                          QString::number(item->longest_path_chars) + QStringLiteral(" chars");
    if (item->long_path_warning || item->long_path_truncated) {
        length_line += BULLET + qtext(item->long_path_note);
        safety = QStringLiteral(
            "Path safety: review the path-length note below. The final "
            "dry-run preview revalidates this item before cleanup.");
    }
    const QStringList lines = {
        qtext(item->category) + BULLET + qtext(risk_text(item->risk)) + BULLET +
            qtext(item_kind_text(item->item_type)) + BULLET + qtext(item->size_text()) + BULLET +
            qtext(format_count(item->file_count)) + QStringLiteral(" files") + BULLET +
            qtext(item->age_text()) + QStringLiteral(" old"),
        QStringLiteral("Why flagged: ") + qtext(item->reason),
        length_line,
        safety,
        QStringLiteral("Path: ") + qtext(item->path),
    };
    detail_label_->setText(lines.join(QLatin1Char('\n')));
}

void ClearvaneApp::show_context_menu(const QPoint& position) {
    const QModelIndex index = tree_->indexAt(position);
    if (!index.isValid()) return;
    tree_->selectRow(index.row());
    context_menu_->popup(tree_->viewport()->mapToGlobal(position));
}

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
