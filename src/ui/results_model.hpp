#pragma once

#include <cstddef>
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

    // The result list in scan order; callers that change it call items_changed().
    const std::vector<CleanupItem>& items() const { return items_; }
    std::vector<CleanupItem>& items() { return items_; }
    void set_items(std::vector<CleanupItem> items);
    void items_changed();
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
    struct SortCache {
        std::string search_text;
        std::string category_lower;
        std::string path_lower;
        int risk_rank = 9;
        bool safety = false;
    };

    std::vector<CleanupItem> items_;
    std::vector<SortCache> caches_;
    std::vector<std::size_t> rows_;
};

// "risk_low", "risk_review" or "risk_caution".
QString risk_tag(const std::string& risk);

}  // namespace clearvane::ui
