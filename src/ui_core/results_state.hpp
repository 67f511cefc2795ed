#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/scan_modes.hpp"
#include "ui_core/results_filter.hpp"

namespace clearvane::ui {

// What the summary line, the stat cards and the guidance box say about the result list.
struct ResultsSummary {
    std::string line;      // "3 items • 6.84 KB found • 1 selected • 2.00 KB selected"
    std::string found;     // "3"
    std::string size;      // "6.84 KB", or "6.84 KB (frees 24.00 KB)" when that differs
    std::string selected;  // "1 / 2.00 KB"
    std::string risk_mix;  // "1 low • 1 review • 1 caution" (and "• n long-path")
    std::string guidance;  // the recommendation for the list in the current scan mode
    std::uint64_t marked = 0;
};

// The scan's result list with its marks, the filter and sort of the table built from it,
// and the texts the window shows for them. Plain C++: the table model and the window only
// display it.
class ResultsState {
  public:
    ResultsState();

    // The result list in scan order. Taking it for writing counts as a change of marks; a
    // caller that adds, removes or edits candidates calls items_changed() afterwards.
    const std::vector<CleanupItem>& items() const { return items_; }
    std::vector<CleanupItem>& items() {
        ++generation_;
        return items_;
    }
    // A new result list; the rows are empty until the next rebuild().
    void set_items(std::vector<CleanupItem> items);
    void items_changed();
    // Marks were changed through item_at_row().
    void marks_changed() { ++generation_; }
    // Changes whenever the result list or any mark may have changed.
    std::uint64_t generation() const { return generation_; }
    // Empties the result list and the rows.
    void clear();

    // The filter fields as typed and the sort column; rebuild() applies them.
    void set_filter(FilterValues values) { filter_ = std::move(values); }
    const FilterValues& filter() const { return filter_; }
    // A heading clicked: the same column reverses, another starts in its default direction.
    void sort_by(Column column);
    void set_sort(Column column, bool descending);
    Column sort_column() const { return sort_column_; }
    bool sort_desc() const { return sort_desc_; }

    // Refills the rows from the result list: filter, then stable sort.
    void rebuild();

    // Item indices in display order (the row map).
    const std::vector<std::size_t>& rows() const { return rows_; }
    std::size_t row_count() const { return rows_.size(); }
    CleanupItem* item_at_row(int row);
    const CleanupItem* item_at_row(int row) const;

    // Flips one row's mark in place; the row keeps its place. False for no such row.
    bool toggle_row(int row);
    // Marks every visible row, or unmarks them when all are marked; returns the status text.
    // The rows are left as they are: the caller rebuilds.
    std::string toggle_all_visible();
    // The same for the visible rows of one risk level.
    std::string toggle_by_risk(RiskLevel risk);
    // Unmarks every item, visible or not.
    void clear_marks();
    std::vector<CleanupItem> marked_items() const;
    // Takes the marks of the items with these paths (the rows of a closed preview).
    void take_marks(const std::vector<CleanupItem>& marked_copies);
    // Drops the items a cleanup moved; true when the list changed. The caller rebuilds.
    bool remove_moved(const std::vector<std::string>& moved_paths);

    // "n visible".
    std::string visible_text() const;
    // The summary of the whole list. Counted again only when the list, a mark, the mode or
    // the Caution switch changed since the last call (or invalidate_summary() was called);
    // `changed` tells whether it was.
    const ResultsSummary& summary(ScanMode mode, bool include_caution, bool* changed = nullptr);
    void invalidate_summary() { summary_valid_ = false; }

  private:
    // Item indices ordered by the column's key ascending, equal keys in list order; built on
    // the first sort by that column and kept until the list changes.
    const std::vector<std::size_t>& column_order(Column column);
    std::vector<CleanupItem*> visible_items(const RiskLevel* risk);
    std::string toggle_visible(const std::vector<CleanupItem*>& targets, const std::string& what);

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

    FilterValues filter_;
    Column sort_column_ = Column::size;
    bool sort_desc_ = true;

    ResultsSummary summary_;
    bool summary_valid_ = false;
    // What the whole list frees does not change with the marks: counted once per list.
    std::string reclaimable_;
    bool reclaimable_valid_ = false;
    std::uint64_t summary_generation_ = 0;
    ScanMode summary_mode_ = DEFAULT_SCAN_MODE_VALUE;
    bool summary_caution_ = false;
};

// "Trash", or "Recycle Bin" on Windows: where moved items go and keep their space.
std::string trash_place_name();

// What moving these items frees, for the preview and the completion summary: "Frees about
// 1.20 GB on disk once the Trash is emptied." with, when some files keep hard links
// elsewhere, how many are not freed. "" when no item carries the figure.
std::string frees_sentence(const std::vector<CleanupItem>& items, bool done);

// The inspector's lines for one item; `path_exists` is whether its path is still there.
std::string item_detail_text(const CleanupItem& item, bool path_exists);
// The same, looking at the file system for the path.
std::string item_detail_text(const CleanupItem& item);

}  // namespace clearvane::ui
