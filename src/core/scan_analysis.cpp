/*
 * Turns a list of cleanup candidates into the texts, rankings and tables of an analysis view.
 * analyze_scan sorts indices by size once, through largest_first, and reuses that order for the
 * largest item, the review sections and the risk columns, so the lines shown there are the biggest
 * matches. The category matrix is instead gathered in list order and then arranged by group.
 * Nothing here changes the candidates or keeps state between calls, and the indices in the result
 * have meaning only for the same list in the same order.
 */
#include "core/scan_analysis.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"

namespace clearvane {

namespace {

const std::string SEPARATOR = " \xE2\x80\xA2 ";
const std::string BULLET = "\xE2\x80\xA2 ";

// The byte sum stops at its ceiling instead of wrapping round to a small number; the count goes up
// even for an item of zero bytes.
void add(AnalysisCell& cell, std::uint64_t bytes) {
    cell.bytes = add_saturating(cell.bytes, bytes);
    ++cell.count;
}

std::string item_line(const CleanupItem& item, int name_len) {
    return BULLET + analysis_item_name(item.path, name_len) + SEPARATOR +
           insight_group_for_item(item) + SEPARATOR + item.size_text();
}

}  // namespace

// Sorts indices, so the items are neither moved nor copied and callers can refer back to the list.
// Sizes 5, 9, 5 give 1, 0, 2.
std::vector<std::size_t> largest_first(const std::vector<CleanupItem>& items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items[a].size_bytes > items[b].size_bytes;
    });
    return order;
}

std::string analysis_item_name(const std::string& path, int max_len) {
    std::string trimmed = path;
    // A backslash splits components only on Windows; elsewhere it is a legal character in a file
    // name.
    const std::string separators = is_windows() ? "/\\" : "/";
    const auto cut = trimmed.find_last_of(separators);
    std::string name = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
    // A path that ends in a separator, such as "/" or "/a/b/", leaves an empty last component, so
    // the whole path stands in for it.
    if (name.empty()) name = compact_path_text(path, 28);
    return compact_path_text(name, max_len);
}

// Emptiness goes by count, not bytes: one item of zero bytes reads "0 B / 1" rather than a dash.
std::string analysis_cell_text(const AnalysisCell& cell) {
    if (cell.count == 0) return "\xE2\x80\x94";
    return format_bytes_unsigned(cell.bytes) + " / " + format_count(cell.count);
}

std::string scan_mode_note(ScanMode mode) {
    switch (mode) {
        case ScanMode::node_only:
            return "Node modules only scan: focused scan for node_modules dependency folders. "
                   "Removing them may require reinstalling dependencies before the project runs "
                   "again.";
        case ScanMode::recommended:
            return "Recommended scan: broader scan for common rebuildable developer artifacts, "
                   "including dependencies, reports, framework caches, and build outputs. Advanced "
                   "package-manager cache and caution categories stay hidden.";
        case ScanMode::comprehensive:
            return "Comprehensive scan: includes advanced/caution categories such as project-local "
                   "package-manager caches, temp folders, and logs. Review caution items carefully "
                   "before selecting anything.";
        case ScanMode::custom:
            return "Custom scan: uses your saved categories, custom targets, exclusions, and "
                   "result "
                   "filters.";
        // Leaves the switch for the return below it, which also serves a value outside the
        // enumerators.
        case ScanMode::conservative:
            break;
    }
    return "Conservative scan: lowest-impact generated caches, reports, metadata, and bytecode "
           "only. Dependency, build-output, and advanced package-manager cache folders are "
           "intentionally hidden.";
}

ScanAnalysis analyze_scan(const std::vector<CleanupItem>& items) {
    ScanAnalysis analysis;
    analysis.candidate_count = items.size();
    analysis.total_bytes = total_size_bytes(items);

    const std::vector<InsightRow> rows = aggregate_insight_rows(items);
    // The min keeps the end iterator inside the vector when there are fewer rows than the chart
    // holds.
    analysis.chart_rows.assign(rows.begin(),
                               rows.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(rows.size(), ANALYSIS_CHART_ROWS)));
    // Looks through all rows, not just the charted ones, so the result doesn't rely on their
    // order. The strict comparison lets the first of equal rows win, and the pointer stays valid
    // because rows isn't changed afterwards.
    const InsightRow* biggest = nullptr;
    for (const InsightRow& row : rows) {
        if (biggest == nullptr || row.size_bytes > biggest->size_bytes) biggest = &row;
    }
    analysis.largest_category = biggest != nullptr ? biggest->label + SEPARATOR +
                                                         format_bytes_unsigned(biggest->size_bytes)
                                                   : "None" + SEPARATOR + format_bytes(0);

    const std::vector<std::size_t> order = largest_first(items);
    if (!order.empty()) {
        const CleanupItem& item = items[order.front()];
        analysis.largest_item = analysis_item_name(item.path, 24) + SEPARATOR + item.size_text();
    }
    analysis.largest.assign(
        order.begin(),
        order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), ANALYSIS_LARGEST_ROWS)));

    // Review order.
    struct SectionRule {
        const char* title;
        const char* note;
        bool (*matches)(const CleanupItem&, const std::string& group);
    };
    // Table order is display order, and the numbers are typed into the titles, so moving an entry
    // means renumbering. The tests exclude each other: Review items go to section 2, 3 or 4 by
    // group, and an item whose risk is none of the three levels lands nowhere. The group names are
    // compared as plain text, so they must stay equal to what insight_group_for_item returns; a
    // renamed group would slide into section 4.
    const SectionRule sections[] = {
        {"1. Low Risk generated files",
         "Usually safe after review because these are generated caches, bytecode, metadata, or "
         "reports.",
         [](const CleanupItem& i, const std::string&) { return i.risk == LOW_RISK; }},
        {"2. Build output folders",
         "Usually rebuildable, but confirm folders like build, dist, target, and out do not "
         "contain hand-created files.",
         [](const CleanupItem& i, const std::string& g) {
             return i.risk == REVIEW_RISK && g == "Build output";
         }},
        {"3. Dependency folders",
         "Usually rebuildable with package managers, but cleanup may require reinstalling "
         "packages later.",
         [](const CleanupItem& i, const std::string& g) {
             return i.risk == REVIEW_RISK && g == "Dependencies";
         }},
        {"4. Other review-needed items", "Review the reason and path before selecting.",
         [](const CleanupItem& i, const std::string& g) {
             return i.risk == REVIEW_RISK && g != "Build output" && g != "Dependencies";
         }},
        {"5. Caution items",
         "Clean only when you recognize the path and know the artifact is disposable.",
         [](const CleanupItem& i, const std::string&) { return i.risk == HIGH_RISK; }},
    };
    for (const SectionRule& rule : sections) {
        // A section is added even when no item matches, so the result has one entry for each table
        // row and its lines may be empty.
        ReviewSection section{rule.title, rule.note, {}};
        for (std::size_t index : order) {
            if (section.lines.size() >= 3) break;
            const CleanupItem& item = items[index];
            if (rule.matches(item, insight_group_for_item(item))) {
                section.lines.push_back(item_line(item, 24));
            }
        }
        analysis.review_sections.push_back(std::move(section));
    }

    // Risk details.
    for (const RiskLevel risk : ALL_RISK_LEVELS) {
        RiskColumn column;
        column.risk = risk;
        // Count and bytes cover all items of this risk, while lines stops at five, so the loop
        // must run to the end of the list.
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
        for (std::size_t index : order) {
            const CleanupItem& item = items[index];
            if (item.risk != risk) continue;
            ++count;
            bytes = add_saturating(bytes, item.size_bytes);
            if (column.lines.size() < 5) column.lines.push_back(item_line(item, 22));
        }
        // Eight items give five lines and 3 more; five or fewer give 0.
        column.more = count > column.lines.size() ? count - column.lines.size() : 0;
        column.heading = format_count(count) + (count == 1 ? " item" : " items") + SEPARATOR +
                         format_bytes_unsigned(bytes);
        analysis.risk_columns.push_back(std::move(column));
    }

    // Category by risk.
    std::vector<CategoryRiskRow> seen;
    // Maps a group to its index in seen. An index survives the vector's growth, where a pointer to
    // a row would not.
    std::map<std::string, std::size_t> row_of;
    for (const CleanupItem& item : items) {
        const std::string group = insight_group_for_item(item);
        // For a new group, seen.size() is the index its row is about to get; for a known one
        // try_emplace changes nothing and yields the stored index. The reference to the row is
        // taken only after the push, which may move the rows.
        auto [it, inserted] = row_of.try_emplace(group, seen.size());
        if (inserted) seen.push_back(CategoryRiskRow{group, {}, {}, {}, {}, {}});
        CategoryRiskRow& row = seen[it->second];
        if (item.risk == LOW_RISK) {
            add(row.low, item.size_bytes);
        } else if (item.risk == REVIEW_RISK) {
            add(row.review, item.size_bytes);
        } else if (item.risk == HIGH_RISK) {
            add(row.caution, item.size_bytes);
        } else {
            add(row.other, item.size_bytes);
        }
        add(row.total, item.size_bytes);
    }
    // Groups with a fixed place come first, in that order, and those without items are skipped.
    for (const std::string& group : INSIGHT_GROUP_ORDER()) {
        if (auto it = row_of.find(group); it != row_of.end()) analysis.matrix.push_back(seen[it->second]);
    }
    std::vector<CategoryRiskRow> rest;
    for (const CategoryRiskRow& row : seen) {
        const auto& order_list = INSIGHT_GROUP_ORDER();
        if (std::find(order_list.begin(), order_list.end(), row.group) == order_list.end()) {
            rest.push_back(row);
        }
    }
    // Groups without a fixed place follow, largest total first; equal totals stay in the order in
    // which the list first named them.
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
        return a.total.bytes > b.total.bytes;
    });
    for (CategoryRiskRow& row : rest) analysis.matrix.push_back(std::move(row));
    return analysis;
}

}  // namespace clearvane
