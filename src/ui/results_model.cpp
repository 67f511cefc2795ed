#include "ui/results_model.hpp"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>

#include "core/text.hpp"
#include "platform/unicode.hpp"
#include "scanner/path_length.hpp"
#include "ui/theme.hpp"

namespace clearvane::ui {

namespace {

const QStringList HEADINGS = {
    QStringLiteral("Select"),   QStringLiteral("Risk"),     QStringLiteral("Safety"),
    QStringLiteral("Category"), QStringLiteral("Size"),     QStringLiteral("Files"),
    QStringLiteral("Age"),      QStringLiteral("Modified"), QStringLiteral("Path")};

Qt::Alignment column_alignment(Column column) {
    switch (column) {
        case Column::category:
        case Column::path:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case Column::size:
        case Column::files:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignCenter;
    }
}

QString cell_text(const CleanupItem& item, Column column) {
    switch (column) {
        case Column::selected:
            return item.selected ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
        case Column::risk:
            return QString::fromStdString(item.risk);
        case Column::safety:
            return QString::fromStdString(item_path_safety_label(item));
        case Column::category:
            return QString::fromStdString(item.category);
        case Column::size:
            return QString::fromStdString(item.size_text());
        case Column::files:
            return QString::fromStdString(format_count(item.file_count));
        case Column::age:
            return QString::fromStdString(item.age_text());
        case Column::modified:
            return QString::fromStdString(item.modified_text());
        case Column::path:
            return QString::fromStdString(compact_path_text(item.path, 132));
    }
    return {};
}

}  // namespace

QString risk_tag(const std::string& risk) {
    if (risk == LOW_RISK) return QStringLiteral("risk_low");
    if (risk == HIGH_RISK) return QStringLiteral("risk_caution");
    return QStringLiteral("risk_review");
}

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    const CleanupItem* item = item_at_row(index.row());
    if (item == nullptr || index.column() < 0 || index.column() >= COLUMN_COUNT) return {};
    const auto column = static_cast<Column>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(*item, column);
        case Qt::ToolTipRole:
            return column == Column::path ? QString::fromStdString(item->path) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column_alignment(column));
        case Qt::ForegroundRole: {
            const QString tag = risk_tag(item->risk);
            if (tag == QLatin1String("risk_low")) return QBrush(QColor(THEME_SUCCESS));
            if (tag == QLatin1String("risk_caution")) return QBrush(QColor(THEME_DANGER));
            return QBrush(QColor(THEME_WARNING));
        }
        case Qt::BackgroundRole: {
            if (item->selected) return QBrush(QColor(ROW_CHECKED_BG));
            return QBrush(QColor(index.row() % 2 == 0 ? THEME_PANEL : ROW_ODD_BG));
        }
        case Qt::FontRole: {
            if (column != Column::selected) return {};
            QFont font;
            font.setPointSize(13);
            return font;
        }
        case TagsRole:
            return row_tags(index.row());
        default:
            return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return HEADINGS[section];
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column_alignment(static_cast<Column>(section)));
    }
    return {};
}

void ResultsModel::set_items(std::vector<CleanupItem> items) {
    beginResetModel();
    items_ = std::move(items);
    rows_.clear();
    items_changed();
    endResetModel();
}

void ResultsModel::items_changed() {
    // Rows may point past a shortened list; the caller rebuilds next.
    caches_.clear();
    caches_.reserve(items_.size());
    for (const CleanupItem& item : items_) {
        SortCache cache;
        cache.search_text = item_search_text(item);
        cache.category_lower = unicode_lower(item.category);
        cache.path_lower = unicode_lower(item.path);
        cache.risk_rank = risk_sort_rank(item.risk);
        cache.safety = item.long_path_warning;
        caches_.push_back(std::move(cache));
    }
}

void ResultsModel::clear() {
    beginResetModel();
    items_.clear();
    caches_.clear();
    rows_.clear();
    endResetModel();
}

void ResultsModel::rebuild(const FilterValues& filter_values, const std::string& sort_column,
                           bool sort_desc) {
    if (caches_.size() != items_.size()) items_changed();
    const CompiledFilter filter = compile_filter(filter_values);
    std::vector<std::size_t> rows;
    rows.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (item_visible(items_[i], caches_[i].search_text, filter)) rows.push_back(i);
    }

    auto sort_by = [&](auto key) {
        // Equal keys keep result-list order in both directions.
        if (sort_desc) {
            std::stable_sort(rows.begin(), rows.end(),
                             [&](std::size_t a, std::size_t b) { return key(b) < key(a); });
        } else {
            std::stable_sort(rows.begin(), rows.end(),
                             [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
        }
    };
    switch (column_from_key(sort_column)) {
        case Column::selected:
            sort_by([&](std::size_t i) { return items_[i].selected ? 1 : 0; });
            break;
        case Column::risk:
            sort_by([&](std::size_t i) { return caches_[i].risk_rank; });
            break;
        case Column::safety:
            sort_by([&](std::size_t i) { return caches_[i].safety ? 1 : 0; });
            break;
        case Column::category:
            sort_by([&](std::size_t i) -> const std::string& { return caches_[i].category_lower; });
            break;
        case Column::size:
            sort_by([&](std::size_t i) { return items_[i].size_bytes; });
            break;
        case Column::files:
            sort_by([&](std::size_t i) { return items_[i].file_count; });
            break;
        case Column::age:
            sort_by([&](std::size_t i) { return items_[i].age_days; });
            break;
        case Column::modified:
            sort_by([&](std::size_t i) { return items_[i].modified_ts; });
            break;
        case Column::path:
            sort_by([&](std::size_t i) -> const std::string& { return caches_[i].path_lower; });
            break;
    }

    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

CleanupItem* ResultsModel::item_at_row(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    const std::size_t index = rows_[static_cast<std::size_t>(row)];
    return index < items_.size() ? &items_[index] : nullptr;
}

const CleanupItem* ResultsModel::item_at_row(int row) const {
    return const_cast<ResultsModel*>(this)->item_at_row(row);
}

void ResultsModel::toggle_row(int row) {
    CleanupItem* item = item_at_row(row);
    if (item == nullptr) return;
    item->selected = !item->selected;
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

QStringList ResultsModel::row_values(int row) const {
    QStringList values;
    const CleanupItem* item = item_at_row(row);
    if (item == nullptr) return values;
    for (int c = 0; c < COLUMN_COUNT; ++c) values << cell_text(*item, static_cast<Column>(c));
    return values;
}

QStringList ResultsModel::row_tags(int row) const {
    const CleanupItem* item = item_at_row(row);
    if (item == nullptr) return {};
    QString background = item->selected ? QStringLiteral("row_checked")
                         : row % 2 == 0 ? QStringLiteral("row_even")
                                        : QStringLiteral("row_odd");
    return {risk_tag(item->risk), background};
}

}  // namespace clearvane::ui
