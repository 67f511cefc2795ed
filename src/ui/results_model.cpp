/*
 * Presents the rows of a ResultsState to Qt's table view and keeps the view informed when they
 * change. Reads go from data and headerData through cell_text and the column helpers to the item
 * at that row. Changes that can add, drop or reorder rows run inside update, which resets the
 * table around them, while toggle_row announces a single changed row. Colours and tags are derived
 * from the item on each request, so nothing needs to be kept in step with the marks.
 */
#include "ui/results_model.hpp"

#include <utility>

#include <QBrush>
#include <QColor>
#include <QFont>

#include "core/text.hpp"
#include "scanner/path_length.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"

namespace clearvane::ui {

namespace {

// headerData indexes this list with the section number, so its order has to follow the values of
// Column.
const QStringList HEADINGS = {
    QStringLiteral("Select"),   QStringLiteral("Risk"), QStringLiteral("Safety"),
    QStringLiteral("Category"), QStringLiteral("Size"), QStringLiteral("Frees"),
    QStringLiteral("Files"),    QStringLiteral("Age"),  QStringLiteral("Project idle"),
    QStringLiteral("Modified"), QStringLiteral("Path")};

// What the two columns that are no plain file facts mean, on their headings.
QString heading_tooltip(Column column) {
    const QString place = QString::fromStdString(trash_place_name());
    switch (column) {
        case Column::frees:
            return QStringLiteral(
                       "Disk space that moving only this item gives back once the %1 is "
                       "emptied: each file counted once, files with hard links outside the "
                       "item not at all.")
                .arg(place);
        case Column::project_idle:
            return QStringLiteral(
                "Days since the item's project last changed: its folders and its marker and "
                "lock files, outside artifact folders and version-control data.");
        // An empty text means no tooltip; headerData turns it into an invalid QVariant.
        default:
            return {};
    }
}

Qt::Alignment column_alignment(Column column) {
    switch (column) {
        case Column::category:
        case Column::path:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case Column::size:
        case Column::frees:
        case Column::files:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignCenter;
    }
}

// Shared by data and row_values, so both give the same text for a cell. The switch has no default;
// a value outside the enumerators reaches the empty return at the end.
QString cell_text(const CleanupItem& item, Column column) {
    switch (column) {
        case Column::selected:
            return check_glyph(item.selected);
        case Column::risk:
            return QString::fromStdString(risk_text(item.risk));
        case Column::safety:
            return QString::fromStdString(item_path_safety_label(item));
        case Column::category:
            return QString::fromStdString(item.category);
        case Column::size:
            return QString::fromStdString(item.size_text());
        case Column::frees:
            // Left blank while the space has not been counted, so that an uncounted item is not
            // mistaken for one that frees nothing.
            return item.space_counted ? QString::fromStdString(item.frees_text()) : QString();
        case Column::files:
            return QString::fromStdString(format_count(item.file_count));
        case Column::age:
            return QString::fromStdString(item.age_text());
        case Column::project_idle:
            return QString::fromStdString(item.project_idle_text());
        case Column::modified:
            return QString::fromStdString(item.modified_text());
        case Column::path:
            // The cell holds a shortened path; the tooltip from data gives the full one.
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
    // A value outside the enumerators is treated as needing review, matching the warning colour
    // that data falls back to.
    return QStringLiteral("risk_review");
}

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent, which would be a cell, has no children. Qt expects 0
    // here for table models.
    return parent.isValid() ? 0 : static_cast<int>(state_.row_count());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// Called by the view for each cell and role it paints. A missing item or a column out of range
// yields an invalid QVariant, which Qt reads as "nothing for this role".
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
            // The review level leaves the inner switch and takes the warning colour below it.
            switch (item->risk) {
                case RiskLevel::low:
                    return QBrush(QColor(THEME_SUCCESS));
                case RiskLevel::caution:
                    return QBrush(QColor(THEME_DANGER));
                case RiskLevel::review:
                    break;
            }
            return QBrush(QColor(THEME_WARNING));
        }
        case Qt::BackgroundRole: {
            // A mark takes precedence over the striping. Unmarked rows alternate by position: row
            // 0 gets THEME_PANEL, row 1 gets ROW_ODD_BG.
            if (item->selected) return QBrush(QColor(ROW_CHECKED_BG));
            return QBrush(QColor(index.row() % 2 == 0 ? THEME_PANEL : ROW_ODD_BG));
        }
        case Qt::FontRole:
            return column == Column::selected ? QVariant(check_glyph_font()) : QVariant();
        case TagsRole:
            return row_tags(index.row());
        default:
            return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return HEADINGS[section];
    if (role == Qt::ToolTipRole) {
        const QString tip = heading_tooltip(static_cast<Column>(section));
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column_alignment(static_cast<Column>(section)));
    }
    return {};
}

// Begin and end of the reset must stay paired, so a throwing change still ends it before the
// exception goes on; otherwise attached views would remain in the middle of a reset. A reset also
// makes views drop their selection, so callers cannot count on a highlighted row surviving.
void ResultsModel::update(const std::function<void(ResultsState&)>& change) {
    beginResetModel();
    try {
        change(state_);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void ResultsModel::set_items(std::vector<CleanupItem> items) {
    // Capturing by reference is enough because update runs the change before it returns. The items
    // are moved into the state, not copied.
    update([&](ResultsState& state) { state.set_items(std::move(items)); });
}

void ResultsModel::clear() {
    update([](ResultsState& state) { state.clear(); });
}

void ResultsModel::rebuild() {
    update([](ResultsState& state) { state.rebuild(); });
}

// Filter and sort are both set before the rows are refilled, so the view sees one reset and no
// half-applied state.
void ResultsModel::rebuild(const FilterValues& filter, Column sort_column, bool sort_desc) {
    update([&](ResultsState& state) {
        state.set_filter(filter);
        state.set_sort(sort_column, sort_desc);
        state.rebuild();
    });
}

// Avoids a reset, so the highlight survives. The signal spans the whole row because the mark
// changes the background of each cell, not just the glyph in the first column. If the state
// reports no change, nothing is emitted.
void ResultsModel::toggle_row(int row) {
    if (!state_.toggle_row(row)) return;
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

QStringList ResultsModel::row_values(int row) const {
    QStringList values;
    const CleanupItem* item = item_at_row(row);
    if (item == nullptr) return values;
    for (int c = 0; c < COLUMN_COUNT; ++c) values << cell_text(*item, static_cast<Column>(c));
    return values;
}

// Names the same choices that data paints: the risk first, then the background, where a mark wins
// over even or odd. A marked low-risk row 3 gives "risk_low" and "row_checked".
QStringList ResultsModel::row_tags(int row) const {
    const CleanupItem* item = item_at_row(row);
    if (item == nullptr) return {};
    QString background = item->selected ? QStringLiteral("row_checked")
                         : row % 2 == 0 ? QStringLiteral("row_even")
                                        : QStringLiteral("row_odd");
    return {risk_tag(item->risk), background};
}

}  // namespace clearvane::ui
