/*
 * Keeps the scan results, their marks and the rows the table shows, and words the texts about
 * them. The rows are indexes into the item list: a rebuild filters the items, then walks a sorted
 * order and keeps the visible ones. Changing the filter or the sort therefore shows only after
 * rebuild(). Changes to the list or the marks raise a generation number, which tells summary()
 * that its kept texts are out of date. The free functions at the end put one item or a selection
 * into words.
 */
#include "ui_core/results_state.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "cleanup/run.hpp"
#include "core/insights.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"

namespace clearvane::ui {

namespace {

const std::string BULLET = " \u2022 ";

// Ranks of texts in code-point order (equal texts share a rank).
std::vector<std::uint32_t> text_ranks(const std::vector<std::string>& texts) {
    // Sorts indexes instead of the texts, then numbers the distinct values. For {"b", "a", "b"}
    // the order starts with index 1 and the ranks are {1, 0, 1}. Sorting a column later compares
    // these integers, not strings.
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
    // The keys have different types, so the visitor must be a generic lambda, compiled once for
    // each key type. Keys are only compared with <. The flag columns put false before true, and
    // the text columns use the ranks prepared by items_changed().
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
        case Column::frees:
            visit([&](std::size_t i) { return items[i].frees_bytes; });
            break;
        case Column::files:
            visit([&](std::size_t i) { return items[i].file_count; });
            break;
        case Column::age:
            visit([&](std::size_t i) { return items[i].age_days; });
            break;
        case Column::project_idle:
            visit([&](std::size_t i) { return items[i].project_idle_days; });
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

// One kept order per column, indexed by the enum's value, so COLUMN_COUNT has to grow with the
// enum.
ResultsState::ResultsState() : orders_(COLUMN_COUNT) {}

void ResultsState::set_items(std::vector<CleanupItem> items) {
    items_ = std::move(items);
    rows_.clear();
    items_changed();
}

void ResultsState::items_changed() {
    // Drops or rebuilds everything that is derived from the list by index. It has to run after
    // items are added, removed or reordered, and after a change to a text or risk that feeds the
    // search and sort data below.
    ++generation_;
    reclaimable_valid_ = false;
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

void ResultsState::clear() {
    // The filter and the sort setting are left as they are and apply to the next list.
    items_.clear();
    reclaimable_valid_ = false;
    orders_.assign(COLUMN_COUNT, {});
    search_texts_.clear();
    category_ranks_.clear();
    path_ranks_.clear();
    risk_ranks_.clear();
    rows_.clear();
    ++generation_;
}

void ResultsState::sort_by(Column column) {
    // A second click on the same heading reverses it; a new heading starts with its own default.
    // Size sorts largest first, then smallest first on the next click.
    if (column == sort_column_) {
        sort_desc_ = !sort_desc_;
    } else {
        sort_column_ = column;
        sort_desc_ = sort_descending_by_default(column);
    }
}

void ResultsState::set_sort(Column column, bool descending) {
    sort_column_ = column;
    sort_desc_ = descending;
}

const std::vector<std::size_t>& ResultsState::column_order(Column column) {
    std::vector<std::size_t>& order = orders_[static_cast<std::size_t>(column)];
    // An order as long as the list counts as current, which is why items_changed() empties the
    // orders. The marks column must not come through here: marks change without emptying anything,
    // so its kept order would go stale.
    if (order.size() == items_.size()) return order;
    order.resize(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    with_column_key(column, items_, category_ranks_, path_ranks_, risk_ranks_, [&](auto key) {
        // Always ascending, with ties in list order; rebuild() derives the descending view from
        // the same order.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    });
    return order;
}

void ResultsState::rebuild() {
    // Only the lengths are compared. A change that keeps the number of items is not noticed here
    // and needs its own items_changed().
    if (search_texts_.size() != items_.size()) items_changed();
    const CompiledFilter filter = compile_filter(filter_);
    // Flags by item index, so the filter runs once per item whatever the sort order, and the exact
    // row count is known for the reserve.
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
    const Column column = sort_column_;
    if (column == Column::selected) {
        // Marks change between rebuilds, so this order is made fresh: a stable partition.
        for (int pass = 0; pass < 2; ++pass) {
            // Descending puts marked items first: pass 0 gives true == true, pass 1 false == true.
            // Ascending swaps the two passes. Within a pass the items keep list order.
            const bool marked_now = (pass == 0) == sort_desc_;
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (visible[i] && items_[i].selected == marked_now) rows.push_back(i);
            }
        }
    } else {
        const std::vector<std::size_t>& order = column_order(column);
        if (!sort_desc_) {
            for (std::size_t i : order) {
                if (visible[i]) rows.push_back(i);
            }
        } else {
            // Groups of equal keys from the largest down, each group still in list order.
            with_column_key(
                column, items_, category_ranks_, path_ranks_, risk_ranks_, [&](auto key) {
                    // Reading the order backwards would also reverse ties. With keys 5, 7, 5 for
                    // items 0, 1, 2 the ascending order is 0, 2, 1. The walk takes the group {1},
                    // then {0, 2}, and gives 1, 0, 2, where a plain reversal would give 1, 2, 0.
                    // As the order is sorted, "not less" than the group's last key means equal to
                    // it.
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
    rows_ = std::move(rows);
}

CleanupItem* ResultsState::item_at_row(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    const std::size_t index = rows_[static_cast<std::size_t>(row)];
    // After remove_moved() the rows are stale until the next rebuild, so an index can lie past the
    // end. The pointer is into the item list and must not be kept across a change of that list.
    return index < items_.size() ? &items_[index] : nullptr;
}

const CleanupItem* ResultsState::item_at_row(int row) const {
    // The cast is sound because the other overload modifies nothing.
    return const_cast<ResultsState*>(this)->item_at_row(row);
}

bool ResultsState::toggle_row(int row) {
    CleanupItem* item = item_at_row(row);
    if (item == nullptr) return false;
    item->selected = !item->selected;
    // Makes the next summary() count the marks again.
    ++generation_;
    return true;
}

// A null risk takes every visible item. The result follows the row order and points into the item
// list, so it has to be used before the list changes.
std::vector<CleanupItem*> ResultsState::visible_items(const RiskLevel* risk) {
    std::vector<CleanupItem*> visible;
    visible.reserve(rows_.size());
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        CleanupItem* item = item_at_row(row);
        if (item != nullptr && (risk == nullptr || item->risk == *risk)) visible.push_back(item);
    }
    return visible;
}

std::string ResultsState::toggle_visible(const std::vector<CleanupItem*>& targets,
                                         const std::string& what) {
    if (targets.empty()) return "No visible " + what + "items to select.";
    // Found before the loop, which changes the very marks it tests. If 3 of 5 targets are marked,
    // all 5 become marked; only when all 5 already are does the call unmark them.
    const bool all_marked = std::all_of(targets.begin(), targets.end(),
                                        [](const CleanupItem* item) { return item->selected; });
    for (CleanupItem* item : targets) item->selected = !all_marked;
    ++generation_;
    return std::string(all_marked ? "Deselected all " : "Selected all ") +
           format_count(targets.size()) + " visible " + what + "item(s).";
}

std::string ResultsState::toggle_all_visible() {
    return toggle_visible(visible_items(nullptr), "");
}

std::string ResultsState::toggle_by_risk(RiskLevel risk) {
    // The word carries its own trailing blank because toggle_visible() puts it straight in front
    // of "item(s)"; without a risk it is empty.
    return toggle_visible(visible_items(&risk), ascii_lower(risk_text(risk)) + " ");
}

void ResultsState::clear_marks() {
    // Covers items hidden by the filter too, unlike the toggles.
    for (CleanupItem& item : items_) item.selected = false;
    ++generation_;
}

std::vector<CleanupItem> ResultsState::marked_items() const {
    std::vector<CleanupItem> marked;
    // Goes over the whole list, so an item that was marked and then filtered out is still
    // included. The copies are in list order, not row order.
    for (const CleanupItem& item : items_) {
        if (item.selected) marked.push_back(item);
    }
    return marked;
}

void ResultsState::take_marks(const std::vector<CleanupItem>& marked_copies) {
    std::map<std::string, bool> marks;
    // Marks are matched by path, since the copies have no link back to the list. If a path occurs
    // twice the last copy wins, and items without a copy keep the mark they have.
    for (const CleanupItem& copy : marked_copies) marks[copy.path] = copy.selected;
    for (CleanupItem& item : items_) {
        if (auto mark = marks.find(item.path); mark != marks.end()) item.selected = mark->second;
    }
    ++generation_;
}

bool ResultsState::remove_moved(const std::vector<std::string>& moved_paths) {
    if (moved_paths.empty()) return false;
    const std::size_t before = items_.size();
    remove_moved_items(items_, moved_paths);
    // When no path matched, the kept orders and search texts still hold and are not rebuilt. A
    // return of true means the rows are out of date and the caller has to rebuild.
    if (items_.size() == before) return false;
    items_changed();
    return true;
}

std::string ResultsState::visible_text() const {
    return format_count(rows_.size()) + " visible";
}

const ResultsSummary& ResultsState::summary(ScanMode mode, bool include_caution, bool* changed) {
    // The kept summary is valid for one generation, mode and caution setting together. "changed"
    // reports that the texts were made again, not that they differ. The returned reference is to a
    // member that a later call may overwrite.
    const bool current = summary_valid_ && summary_generation_ == generation_ &&
                         summary_mode_ == mode && summary_caution_ == include_caution;
    if (changed != nullptr) *changed = !current;
    if (current) return summary_;
    summary_valid_ = true;
    summary_generation_ = generation_;
    summary_mode_ = mode;
    summary_caution_ = include_caution;

    const ItemSummary tally = summarize(items_);
    const std::string count = format_count(items_.size());
    const std::string bytes = format_bytes_unsigned(tally.total_bytes);
    // Kept apart from the rest because it covers the whole list: marking an item raises the
    // generation but leaves this text valid, so the freed space is not worked out again at each
    // tick.
    if (!reclaimable_valid_) {
        reclaimable_ = bytes;
        if (std::any_of(items_.begin(), items_.end(),
                        [](const CleanupItem& item) { return item.space_counted; })) {
            const std::string frees = format_bytes_unsigned(selection_frees_bytes(items_));
            // Compares the formatted texts, so a difference that rounding hides does not show the
            // same figure twice.
            if (frees != bytes) reclaimable_ += " (frees " + frees + ")";
        }
        reclaimable_valid_ = true;
    }
    const std::string marked_bytes = format_bytes_unsigned(tally.marked_bytes);
    summary_.line = count + " items" + BULLET + bytes + " found" + BULLET +
                    format_count(tally.marked) + " selected" + BULLET + marked_bytes + " selected";
    summary_.found = count;
    summary_.size = reclaimable_;
    summary_.selected = format_count(tally.marked) + " / " + marked_bytes;
    summary_.risk_mix = format_count(tally.low) + " low" + BULLET + format_count(tally.review) +
                        " review" + BULLET + format_count(tally.caution) + " caution";
    if (tally.long_path_warnings != 0) {
        summary_.risk_mix += BULLET + format_count(tally.long_path_warnings) + " long-path";
    }
    summary_.guidance = recommendation_for_items(items_, mode, include_caution);
    summary_.marked = tally.marked;
    return summary_;
}

std::string trash_place_name() {
    return is_windows() ? "Recycle Bin" : "Trash";
}

namespace {

// A path as the inspector names it: the home folder as "~", shortened in the middle.
std::string shown_place(const std::string& path) {
    std::string text = path;
    const std::string home = path_to_text(home_dir());
    const std::string& sep = preferred_separator_text();
    // The separator after the home folder must match as well. With home "/home/user",
    // "/home/user/x" becomes "~/x", while "/home/user2/x" and the home folder itself stay as they
    // are.
    if (!home.empty() && text.size() > home.size() + 1 && text.compare(0, home.size(), home) == 0 &&
        text.compare(home.size(), sep.size(), sep) == 0) {
        text = "~" + text.substr(home.size());
    }
    return compact_path_text(text, 80);
}

// "On disk: ..." without its full stop, or "" when the item was not counted.
std::string space_part(const CleanupItem& item) {
    if (!item.space_counted) return "";
    const std::string once_emptied = " once the " + trash_place_name() + " is emptied";
    // Without shared files one figure is enough. Otherwise the size and the freed part are both
    // named, followed by the reason they can differ.
    if (item.shared_files == 0) return "On disk: frees about " + item.frees_text() + once_emptied;
    std::string text = "On disk: " + item.size_text() + ", of which " + item.frees_text() +
                       " freed" + once_emptied + ": ";
    if (item.item_type == ItemKind::file) {
        text += "the file is a hard link shared with another name";
    } else {
        text += format_count(item.shared_files) +
                (item.shared_files == 1 ? " file is a hard link" : " files are hard links") +
                " shared with files outside this folder";
    }
    if (!item.shared_with.empty()) text += ", e.g. " + shown_place(item.shared_with);
    return text;
}

// "project idle 143 days (last change ...)", naming the project's folder when it is not
// simply the folder the item sits in; "" when unknown.
std::string project_part(const CleanupItem& item) {
    if (item.project_idle_days < 0) return "";
    // The folder is named only when it adds something. For "/p/build" in project "/p" it is left
    // out; for "/p/a/build" the text gets " in /p". The comparison is between texts, so the same
    // folder spelled differently is named.
    const std::string parent = path_to_text(path_from_text(item.path).parent_path());
    const std::string where = item.project_path.empty() || item.project_path == parent
                                  ? ""
                                  : " in " + shown_place(item.project_path);
    if (item.project_idle_days == 0) return "project in active use (changed today" + where + ")";
    return "project idle " + format_age_text(item.project_idle_days) + " (last change " +
           format_modified_text(item.project_last_change) + where + ")";
}

// One line for both, so the table keeps its rows: "On disk: ... • project ...".
std::string space_and_project_line(const CleanupItem& item) {
    const std::string space = space_part(item);
    std::string project = project_part(item);
    if (space.empty() && project.empty()) return "";
    if (space.empty()) {
        // Standing alone, the part begins the line. Both non-empty results of project_part() start
        // with "p", which this overwrites, so a new wording there must keep that first letter.
        project[0] = 'P';
        return project + ".";
    }
    return project.empty() ? space + "." : space + BULLET + project + ".";
}

}  // namespace

std::string frees_sentence(const std::vector<CleanupItem>& items, bool done) {
    std::vector<const CleanupItem*> counted;
    for (const CleanupItem& item : items) {
        if (item.space_counted) counted.push_back(&item);
    }
    // With no counted item there is no figure to give, and the empty text lets the caller leave
    // the sentence out.
    if (counted.empty()) return "";
    // The total comes from one call over the counted items together, not from adding up their own
    // frees_bytes.
    const SelectionSpace space = selection_space(counted);
    const std::string bytes = format_bytes_unsigned(space.frees_bytes);
    std::string text =
        done ? "Freed about " + bytes + " on disk; the " + trash_place_name() +
                   " keeps it until it is emptied."
             : "Frees about " + bytes + " on disk once the " + trash_place_name() + " is emptied.";
    if (space.kept_elsewhere) {
        text += done ? " Files with hard links elsewhere were not counted: they still take "
                       "their space."
                     : " Files with hard links elsewhere are not counted: they keep their "
                       "space.";
    }
    return text;
}

// Takes the existence of the path as an argument, so the text can be made without touching the
// disk; the overload below looks it up.
std::string item_detail_text(const CleanupItem& item, bool path_exists) {
    std::string safety = path_exists ? "Path safety: scan-time check looks OK. The final "
                                       "dry-run preview revalidates this item before cleanup."
                                     : "Current status: source path no longer exists. The "
                                       "final dry-run preview will block this item.";
    std::string length_line = "Path length: " + std::to_string(item.longest_path_chars) + " chars";
    if (item.long_path_warning || item.long_path_truncated) {
        length_line += BULLET + item.long_path_note;
        safety =
            "Path safety: review the path-length note below. The final "
            "dry-run preview revalidates this item before cleanup.";
    }
    // The line break belongs to the optional line, so an item without space or project facts
    // leaves no blank line.
    std::string extra = space_and_project_line(item);
    if (!extra.empty()) extra += "\n";
    return item.category + BULLET + risk_text(item.risk) + BULLET + item_kind_text(item.item_type) +
           BULLET + item.size_text() + BULLET + format_count(item.file_count) + " files" + BULLET +
           item.age_text() + " old\n" + "Why flagged: " + item.reason + "\n" + extra + length_line +
           "\n" + safety + "\n" + "Path: " + item.path;
}

std::string item_detail_text(const CleanupItem& item) {
    std::error_code error;
    // symlink_status() does not follow links, so a link whose target is gone still counts as
    // present. A failed lookup counts as missing, and error is read only after the call that sets
    // it.
    const bool exists = std::filesystem::exists(
                            std::filesystem::symlink_status(path_from_text(item.path), error)) &&
                        !error;
    return item_detail_text(item, exists);
}

}  // namespace clearvane::ui
