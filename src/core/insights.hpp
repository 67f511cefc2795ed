#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/records.hpp"
#include "core/scan_modes.hpp"

namespace clearvane {

// Colour of the empty track behind every chart bar.
inline const std::string INSIGHT_TRACK_COLOR = "#d9e0ea";

// Fraction of the way from a bar's start colour to its end colour used for the flat fill.
inline constexpr double INSIGHT_FILL_BLEND_RATIO = 0.72;

// Shortest fill drawn for a group whose size is above zero, in pixels.
inline constexpr int INSIGHT_MIN_FILL_PX = 8;

struct InsightRowStyle {
    std::string start;
    std::string end;
};

// One chart row: an insight-group label and its summed size.
struct InsightRow {
    std::string label;
    std::uint64_t size_bytes = 0;

    bool operator==(const InsightRow&) const = default;
};

// "Dependencies", "Build output", "Caches", "Temporary files", "Other".
const std::vector<std::string>& INSIGHT_GROUP_ORDER();
// Start and end colour per group label, in group order.
const std::vector<std::pair<std::string, InsightRowStyle>>& INSIGHT_ROW_STYLES();
// The label's colours, or those of "Other" when the table lacks the label.
const InsightRowStyle& insight_row_style(const std::string& label);

// Non-empty groups in group order; any other label after them, largest first.
std::vector<InsightRow> aggregate_insight_rows(const std::vector<CleanupItem>& items);

// The first max_rows rows of aggregate_insight_rows.
std::vector<InsightRow> mini_insights_rows_for_items(const std::vector<CleanupItem>& items,
                                                     std::size_t max_rows = 3);

std::uint64_t total_size_bytes(const std::vector<CleanupItem>& items);

// "#rrggbb" (lower case) ratio of the way from start to end; the ratio is clamped to 0..1.
// Throws std::invalid_argument unless both colours are six hex digits after an optional "#".
std::string blend_hex(const std::string& start, const std::string& end, double ratio);

// Length in whole pixels of a share bar's fill: value / total of bar_width, truncated,
// at least INSIGHT_MIN_FILL_PX for a non-zero value, never past the bar's end.
int share_bar_fill_length(std::uint64_t value, std::uint64_t total, int bar_width);

// How a pill filling the box (x0, y0)-(x1, y1) is drawn.
struct PillShape {
    enum class Kind { none, ellipse, line };
    Kind kind = Kind::none;
    // ellipse: the box itself; line: from (xs, y) to (xe, y) with round caps.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double xs = 0, xe = 0, y = 0, width = 0;
};
PillShape pill_shape(double x0, double y0, double x1, double y1);

// Geometry of the main window's compact chart for a canvas of the given width.
struct MiniChartLayout {
    int width = 0;
    int label_width = 0;
    int bar_left = 0;
    int bar_width = 0;
};
inline constexpr int MINI_CHART_BAR_HEIGHT = 9;
inline constexpr int MINI_CHART_ROW_PITCH = 29;
inline constexpr int MINI_CHART_FIRST_BAR_TOP = 30;
inline constexpr int MINI_CHART_LABEL_CHARS = 18;
MiniChartLayout mini_chart_layout(int canvas_width);

// The divisor of the compact chart's bars: the total, else the rows' sum, else 1.
std::uint64_t mini_chart_divisor(std::uint64_t total, const std::vector<InsightRow>& rows);

// The guidance paragraph for the results. scan_mode is the selector's current mode;
// custom_includes_caution is the Custom mode's Caution category.
std::string recommendation_for_items(const std::vector<CleanupItem>& items, ScanMode scan_mode,
                                     bool custom_includes_caution);

inline const std::string NO_CANDIDATES_RECOMMENDATION =
    "No cleanup candidates found yet. Scan a workspace, then review each item before approving "
    "cleanup.";

}  // namespace clearvane
