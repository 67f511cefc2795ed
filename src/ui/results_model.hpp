#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "core/records.hpp"
#include "ui_core/results_filter.hpp"
#include "ui_core/results_state.hpp"

namespace clearvane::ui {

// The table of the scan's results: shows the rows of a ResultsState, which it owns.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { TagsRole = Qt::UserRole + 1 };

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The results being shown. A change of its rows goes through update() or the calls
    // below so the table is told; marks may be changed directly, followed by rebuild().
    ResultsState& state() { return state_; }
    const ResultsState& state() const { return state_; }
    // Runs `change` with the table reset around it.
    void update(const std::function<void(ResultsState&)>& change);

    void set_items(std::vector<CleanupItem> items);
    void clear();
    // Refills the rows with the state's filter and sort.
    void rebuild();
    void rebuild(const FilterValues& filter, Column sort_column, bool sort_desc);

    CleanupItem* item_at_row(int row) { return state_.item_at_row(row); }
    const CleanupItem* item_at_row(int row) const { return state_.item_at_row(row); }
    // Flips one row's mark in place; the row keeps its place.
    void toggle_row(int row);

    // The nine cell texts and the row tags ("risk_low", "row_even", ...).
    QStringList row_values(int row) const;
    QStringList row_tags(int row) const;

  private:
    ResultsState state_;
};

// "risk_low", "risk_review" or "risk_caution".
QString risk_tag(RiskLevel risk);

}  // namespace clearvane::ui
