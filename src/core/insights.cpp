/*
 * Turns a list of cleanup items into the rows, colours, bar lengths and wording of a results
 * summary. Sizes are first summed per insight group, and the row functions fix the order in which
 * groups appear. The colour and geometry helpers are pure calculations that return values for a
 * caller to draw with; nothing is drawn here. The recommendation text is built separately, from
 * the counts that summarize returns. Apart from constant tables no state is kept, so the functions
 * can be called in any order.
 */
#include "core/insights.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "core/text.hpp"

namespace clearvane {

const std::vector<std::string>& INSIGHT_GROUP_ORDER() {
    return INSIGHT_GROUPS();
}

// The order matters: insight_row_style falls back to the last entry, so "Other" has to stay at the
// end.
const std::vector<std::pair<std::string, InsightRowStyle>>& INSIGHT_ROW_STYLES() {
    static const std::vector<std::pair<std::string, InsightRowStyle>> styles = {
        {"Dependencies", {"#2563eb", "#38bdf8"}}, {"Build output", {"#16a34a", "#22c55e"}},
        {"Caches", {"#d97706", "#f59e0b"}},       {"Temporary files", {"#7c3aed", "#a78bfa"}},
        {"Other", {"#64748b", "#94a3b8"}},
    };
    return styles;
}

const InsightRowStyle& insight_row_style(const std::string& label) {
    const auto& styles = INSIGHT_ROW_STYLES();
    for (const auto& [name, style] : styles) {
        if (name == label) return style;
    }
    return styles.back().second;
}

std::vector<InsightRow> aggregate_insight_rows(const std::vector<CleanupItem>& items) {
    const auto& order = INSIGHT_GROUP_ORDER();
    // Runs parallel to the group order: known[i] holds the sum for order[i].
    std::vector<std::uint64_t> known(order.size(), 0);
    // Labels outside the fixed order, in order of first appearance.
    std::vector<InsightRow> extra;
    for (const auto& item : items) {
        const std::string group = insight_group_for_item(item);
        auto it = std::find(order.begin(), order.end(), group);
        if (it != order.end()) {
            auto& slot = known[static_cast<std::size_t>(it - order.begin())];
            slot = add_saturating(slot, item.size_bytes);
            continue;
        }
        auto ex = std::find_if(extra.begin(), extra.end(),
                               [&](const InsightRow& row) { return row.label == group; });
        if (ex == extra.end()) {
            extra.push_back({group, item.size_bytes});
        } else {
            ex->size_bytes = add_saturating(ex->size_bytes, item.size_bytes);
        }
    }
    std::vector<InsightRow> rows;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // A group whose items are all zero bytes gets no row, the same as a group without items.
        if (known[i] != 0) rows.push_back({order[i], known[i]});
    }
    // Just the extra labels are sorted by size; the fixed groups keep their order whatever their
    // sums. The stable sort leaves extras of equal size in order of first appearance.
    std::stable_sort(extra.begin(), extra.end(), [](const InsightRow& a, const InsightRow& b) {
        return a.size_bytes > b.size_bytes;
    });
    for (auto& row : extra) {
        if (row.size_bytes != 0) rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<InsightRow> mini_insights_rows_for_items(const std::vector<CleanupItem>& items,
                                                     std::size_t max_rows) {
    auto rows = aggregate_insight_rows(items);
    // This cuts by group order, not by size. With three rows and all five groups filled,
    // "Temporary files" is left out even if it is the largest.
    if (rows.size() > max_rows) rows.resize(max_rows);
    return rows;
}

std::uint64_t total_size_bytes(const std::vector<CleanupItem>& items) {
    std::uint64_t total = 0;
    for (const auto& item : items) total = add_saturating(total, item.size_bytes);
    return total;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Valid digits give 0 to 15, so -1 cannot be mistaken for one.
    return -1;
}

std::array<int, 3> parse_hex_colour(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    // The length check comes before the loop, which reads indexes 0 to 5. "#2563eb" becomes 37,
    // 99, 235.
    if (digits.size() != 6) throw std::invalid_argument("Invalid colour: " + text);
    std::array<int, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("Invalid colour: " + text);
        channels[i] = high * 16 + low;
    }
    return channels;
}

}  // namespace

std::string blend_hex(const std::string& start, const std::string& end, double ratio) {
    // A plain "ratio < 0.0" would be false for NaN and let it through to the channel arithmetic.
    if (!(ratio >= 0.0)) ratio = 0.0;  // also catches NaN
    if (ratio > 1.0) ratio = 1.0;
    const auto a = parse_hex_colour(start);
    const auto b = parse_hex_colour(end);
    static const char* const HEX = "0123456789abcdef";
    std::string out = "#";
    for (std::size_t i = 0; i < 3; ++i) {
        // From "#2563eb" to "#38bdf8" at 0.72, red is 37 + 19 * 0.72 = 50.68, floored to 50, or
        // "32". Green gives 163 and blue 244, so the result is "#32a3f4".
        const double value = a[i] + (b[i] - a[i]) * ratio;
        // The clamp keeps both digit lookups below within the 16 characters of HEX.
        const int channel = std::clamp(static_cast<int>(std::floor(value)), 0, 255);
        out += HEX[channel / 16];
        out += HEX[channel % 16];
    }
    return out;
}

int share_bar_fill_length(std::uint64_t value, std::uint64_t total, int bar_width) {
    if (value == 0 || bar_width <= 0) return 0;
    // A zero total would divide by zero. With 1 as the divisor, a non-zero value fills the whole
    // bar.
    const double divisor = static_cast<double>(std::max<std::uint64_t>(total, 1));
    const double exact = static_cast<double>(value) / divisor * bar_width;
    // The comparison comes before the cast because a value far above the total could give a double
    // that does not fit in an int.
    int length = exact >= bar_width ? bar_width : static_cast<int>(exact);
    length = std::max(length, INSIGHT_MIN_FILL_PX);
    // Applied last so the minimum fill cannot overrun a narrow bar. With value 1 of 1000, a
    // 200-pixel bar truncates to 0 and is raised to 8, while a 5-pixel bar ends at 5.
    return std::min(length, bar_width);
}

PillShape pill_shape(double x0, double y0, double x1, double y1) {
    PillShape shape;
    // A box without area keeps the default kind "none" and zero coordinates.
    if (x1 <= x0 || y1 <= y0) return shape;
    const double h = std::max(1.0, y1 - y0);
    const double r = h / 2.0;
    shape.x0 = x0;
    shape.y0 = y0;
    shape.x1 = x1;
    shape.y1 = y1;
    shape.y = y0 + r;
    // Round caps reach half the line width past each end, so the line is inset by that radius. A
    // box from (0, 0) to (100, 10) gives a line from 5 to 95 at y 5 with width 10.
    shape.xs = x0 + r;
    shape.xe = x1 - r;
    shape.width = h;
    // When the box is no wider than it is high, the inset ends meet or cross and no line is left,
    // so an ellipse fills the box instead.
    shape.kind = shape.xe <= shape.xs ? PillShape::Kind::ellipse : PillShape::Kind::line;
    return shape;
}

MiniChartLayout mini_chart_layout(int canvas_width) {
    MiniChartLayout layout;
    // A width of 0 is replaced by 420, while other widths below 340 are raised to 340. At 420 the
    // label takes 113, the bar starts at 125 and is 420 - 125 - 76 = 219 wide.
    layout.width = std::max(340, canvas_width == 0 ? 420 : canvas_width);
    layout.label_width = std::min(128, std::max(96, static_cast<int>(layout.width * 0.27)));
    layout.bar_left = layout.label_width + 12;
    layout.bar_width = std::max(100, layout.width - layout.bar_left - 76);
    return layout;
}

// The result is at least 1, so a caller can divide by it even when there are no rows or all sizes
// are zero.
std::uint64_t mini_chart_divisor(std::uint64_t total, const std::vector<InsightRow>& rows) {
    if (total > 0) return total;
    std::uint64_t sum = 0;
    for (const auto& row : rows) sum = add_saturating(sum, row.size_bytes);
    return sum > 0 ? sum : 1;
}

// Sentences are gathered in a fixed order: total, low risk, review, caution, then selection. A
// risk level with no items adds no sentence, while the total and selection sentences are present
// for any non-empty list.
std::string recommendation_for_items(const std::vector<CleanupItem>& items, ScanMode scan_mode,
                                     bool custom_includes_caution) {
    if (items.empty()) return NO_CANDIDATES_RECOMMENDATION;
    const ItemSummary summary = summarize(items);
    const std::uint64_t low = summary.low;
    const std::uint64_t review = summary.review;
    const std::uint64_t caution = summary.caution;
    const std::uint64_t marked = summary.marked;
    const std::uint64_t total = summary.count;
    std::vector<std::string> parts;
    parts.push_back(total == 1 ? "1 cleanup candidate found."
                               : format_count(total) + " cleanup candidates found.");
    if (low > 0) {
        parts.push_back(low == 1
                            ? "1 low-risk item can usually be cleaned safely after review."
                            : format_count(low) +
                                  " low-risk items can usually be cleaned safely after review.");
    }
    if (review > 0) {
        parts.push_back(review == 1
                            ? "1 review-needed folder should be checked before cleanup."
                            : format_count(review) +
                                  " review-needed folders should be checked before cleanup.");
    }
    if (caution > 0) {
        const std::string count = format_count(caution);
        // The wording follows the mode passed in, not the mode the items were found with. The last
        // branch serves the remaining modes as well as Custom with its Caution category off.
        if (scan_mode == ScanMode::comprehensive) {
            parts.push_back(caution == 1 ? "1 caution item is included because Comprehensive mode "
                                           "is active. Review it carefully before selecting."
                                         : count +
                                               " caution items are included because Comprehensive "
                                               "mode is active. Review them carefully before "
                                               "selecting.");
        } else if (scan_mode == ScanMode::custom && custom_includes_caution) {
            parts.push_back(caution == 1 ? "1 caution item is included by your Custom scan "
                                           "settings. Review it carefully before selecting."
                                         : count +
                                               " caution items are included by your Custom scan "
                                               "settings. Review them carefully before selecting.");
        } else {
            parts.push_back(caution == 1
                                ? "1 caution item requires extra care and are not included by "
                                  "default."
                                : count +
                                      " caution items require extra care and are not included by "
                                      "default.");
        }
    }
    if (marked > 0) {
        parts.push_back((marked == 1 ? std::string("1 item selected.")
                                     : format_count(marked) + " items selected.") +
                        " Use Preview selected cleanup to see the final dry-run list.");
    } else {
        parts.push_back(
            "Select only the items you recognize; Clearvane will show a final preview before "
            "anything moves.");
    }
    std::string text;
    for (const auto& part : parts) {
        // The separator is added before each part except the first, so the paragraph has no
        // leading or trailing space.
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

}  // namespace clearvane
