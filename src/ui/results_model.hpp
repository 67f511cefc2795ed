#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "core/records.hpp"
#include "ui/results_filter.hpp"

namespace clearvane::ui {

// The scan's result list and the rows of the table built from it. The table shows the
// candidates that pass the filter, sorted; row r shows item rows()[r].
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { SortKeyRole = Qt::UserRole + 1, TagsRole };

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The result list in scan order. Taking it for writing counts as a change of marks; a
    // caller that adds, removes or edits candidates calls items_changed() afterwards.
    const std::vector<CleanupItem>& items() const { return items_; }
    std::vector<CleanupItem>& items() {
        ++generation_;
        return items_;
    }
    void set_items(std::vector<CleanupItem> items);
    void items_changed();
    // Marks were changed through item_at_row().
    void marks_changed() { ++generation_; }
    // Changes whenever the result list or any mark may have changed.
    std::uint64_t generation() const { return generation_; }
    // Empties the result list and the table.
    void clear();

    // Refills the table from the result list: filter, then stable sort.
    void rebuild(const FilterValues& filter, const std::string& sort_column, bool sort_desc);

    // Item indices in display order (the row map).
    const std::vector<std::size_t>& rows() const { return rows_; }
    CleanupItem* item_at_row(int row);
    const CleanupItem* item_at_row(int row) const;

    // Flips one row's mark in place; the row keeps its place.
    void toggle_row(int row);

    // The nine cell texts and the row tags ("risk_low", "row_even", ...).
    QStringList row_values(int row) const;
    QStringList row_tags(int row) const;

  private:
    // Item indices ordered by the column's key ascending, equal keys in list order; built on
    // the first sort by that column and kept until the list changes.
    const std::vector<std::size_t>& column_order(Column column);

    std::vector<CleanupItem> items_;
    // Per item, computed once per result list: the search text and the ranks of the
    // lower-case category and path in text order (equal texts share a rank).
    std::vector<std::string> search_texts_;
    std::vector<std::uint32_t> category_ranks_;
    std::vector<std::uint32_t> path_ranks_;
    std::vector<int> risk_ranks_;
    std::vector<std::vector<std::size_t>> orders_;
    std::vector<std::size_t> rows_;
    std::uint64_t generation_ = 0;
};

// "risk_low", "risk_review" or "risk_caution".
QString risk_tag(RiskLevel risk);

}  // namespace clearvane::ui
