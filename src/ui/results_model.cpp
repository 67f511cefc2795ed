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
            return QString::fromStdString(risk_text(item.risk));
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

QString risk_tag(RiskLevel risk) {
    switch (risk) {
        case RiskLevel::low:
            return QStringLiteral("risk_low");
        case RiskLevel::review:
            return QStringLiteral("risk_review");
        case RiskLevel::caution:
            return QStringLiteral("risk_caution");
    }
    return QStringLiteral("risk_review");
}

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent), orders_(COLUMN_COUNT) {}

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

namespace {

// Ranks of texts in code-point order (equal texts share a rank).
std::vector<std::uint32_t> text_ranks(const std::vector<std::string>& texts) {
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    std::vector<std::uint32_t> ranks(texts.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && texts[order[i]] != texts[order[i - 1]]) ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

// Calls visit(key_of) with a function giving the column's sort key of an item index.
template <typename Visit>
void with_column_key(Column column, const std::vector<CleanupItem>& items,
                     const std::vector<std::uint32_t>& category_ranks,
                     const std::vector<std::uint32_t>& path_ranks,
                     const std::vector<int>& risk_ranks, Visit&& visit) {
    switch (column) {
        case Column::selected:
            visit([&](std::size_t i) { return items[i].selected ? 1 : 0; });
            break;
        case Column::risk:
            visit([&](std::size_t i) { return risk_ranks[i]; });
            break;
        case Column::safety:
            visit([&](std::size_t i) { return items[i].long_path_warning ? 1 : 0; });
            break;
        case Column::category:
            visit([&](std::size_t i) { return category_ranks[i]; });
            break;
        case Column::size:
            visit([&](std::size_t i) { return items[i].size_bytes; });
            break;
        case Column::files:
            visit([&](std::size_t i) { return items[i].file_count; });
            break;
        case Column::age:
            visit([&](std::size_t i) { return items[i].age_days; });
            break;
        case Column::modified:
            visit([&](std::size_t i) { return items[i].modified_ts; });
            break;
        case Column::path:
            visit([&](std::size_t i) { return path_ranks[i]; });
            break;
    }
}

}  // namespace

void ResultsModel::items_changed() {
    ++generation_;
    // Rows may point past a shortened list; the caller rebuilds next.
    orders_.assign(COLUMN_COUNT, {});
    search_texts_.clear();
    risk_ranks_.clear();
    std::vector<std::string> categories;
    std::vector<std::string> paths;
    for (const CleanupItem& item : items_) {
        search_texts_.push_back(item_search_text(item));
        risk_ranks_.push_back(static_cast<int>(item.risk));
        categories.push_back(unicode_lower(item.category));
        paths.push_back(unicode_lower(item.path));
    }
    category_ranks_ = text_ranks(categories);
    path_ranks_ = text_ranks(paths);
}

void ResultsModel::clear() {
    beginResetModel();
    items_.clear();
    orders_.assign(COLUMN_COUNT, {});
    search_texts_.clear();
    category_ranks_.clear();
    path_ranks_.clear();
    risk_ranks_.clear();
    rows_.clear();
    ++generation_;
    endResetModel();
}

const std::vector<std::size_t>& ResultsModel::column_order(Column column) {
    std::vector<std::size_t>& order = orders_[static_cast<std::size_t>(column)];
    if (order.size() == items_.size()) return order;
    order.resize(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    with_column_key(column, items_, category_ranks_, path_ranks_, risk_ranks_, [&](auto key) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    });
    return order;
}

void ResultsModel::rebuild(const FilterValues& filter_values, const std::string& sort_column,
                           bool sort_desc) {
    if (search_texts_.size() != items_.size()) items_changed();
    const CompiledFilter filter = compile_filter(filter_values);
    std::vector<char> visible(items_.size(), 0);
    std::size_t visible_count = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (item_visible(items_[i], search_texts_[i], filter)) {
            visible[i] = 1;
            ++visible_count;
        }
    }
    std::vector<std::size_t> rows;
    rows.reserve(visible_count);
    const Column column = column_from_key(sort_column);
    if (column == Column::selected) {
        // Marks change between rebuilds, so this order is made fresh: a stable partition.
        for (int pass = 0; pass < 2; ++pass) {
            const bool marked_now = (pass == 0) == sort_desc;
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (visible[i] && items_[i].selected == marked_now) rows.push_back(i);
            }
        }
    } else {
        const std::vector<std::size_t>& order = column_order(column);
        if (!sort_desc) {
            for (std::size_t i : order) {
                if (visible[i]) rows.push_back(i);
            }
        } else {
            // Groups of equal keys from the largest down, each group still in list order.
            with_column_key(
                column, items_, category_ranks_, path_ranks_, risk_ranks_, [&](auto key) {
                    std::size_t end = order.size();
                    while (end > 0) {
                        std::size_t begin = end - 1;
                        while (begin > 0 && !(key(order[begin - 1]) < key(order[end - 1]))) --begin;
                        for (std::size_t k = begin; k < end; ++k) {
                            if (visible[order[k]]) rows.push_back(order[k]);
                        }
                        end = begin;
                    }
                });
        }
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
    ++generation_;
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
