/*
 * Checks how cleanup items become the size summary, its chart and the advice text beside it. Items
 * are reduced to labelled group totals in a fixed order. Those totals feed the mini chart, whose
 * layout, divisor, bar length, pill outline and blended colours are tested as separate
 * calculations with exact numbers. The recommendation tests take the same kind of items, add a
 * scan mode, and compare complete sentences, so a changed space or plural fails. The tests share
 * no state beyond the item builder.
 */
#include "core/insights.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/scan_modes.hpp"

namespace clearvane {
namespace {

// Builds id and path from the rule key alone, so two items with the same key are identical in
// both. The tests that add such items many times therefore also require that counting and summing
// do not merge duplicates.
CleanupItem make_item(const std::string& rule_key, std::uint64_t size, RiskLevel risk = REVIEW_RISK,
                      bool selected = false) {
    CleanupItem item;
    item.rule_key = rule_key;
    item.id = rule_key + ":/w/" + rule_key;
    item.path = "/w/" + rule_key;
    item.risk = risk;
    item.size_bytes = size;
    item.selected = selected;
    return item;
}

TEST(AggregateInsightRows, SumsByGroupInFixedOrderAndDropsEmptyGroups) {
    const std::vector<CleanupItem> items = {
        make_item("python_cache", 100),        // Caches
        make_item("node_modules", 1000),       // Dependencies
        make_item("generic_build", 0),         // Build output, but empty
        make_item("custom_target:foo", 5000),  // Other, the largest
        make_item("os_junk", 23),              // Caches
        make_item("python_venv", 7),           // Dependencies
        make_item("project_temp_folders", 0),  // Temporary files, empty
    };
    // Dependencies is 1000 + 7 and Caches is 100 + 23. Other stays last although it is the
    // largest, and the two groups whose only items have size 0 get no row.
    const std::vector<InsightRow> expected = {
        {"Dependencies", 1007},
        {"Caches", 123},
        {"Other", 5000},
    };
    EXPECT_EQ(aggregate_insight_rows(items), expected);
}

TEST(AggregateInsightRows, EmptyOrAllZeroGivesNoRows) {
    EXPECT_TRUE(aggregate_insight_rows({}).empty());
    // Items are present here, but their groups sum to 0, so the result must match that of an empty
    // list.
    EXPECT_TRUE(
        aggregate_insight_rows({make_item("node_modules", 0), make_item("os_junk", 0)}).empty());
}

TEST(AggregateInsightRows, MiniRowsAreTheFirstGroupsInOrderNotTheLargest) {
    const std::vector<CleanupItem> items = {
        make_item("custom_target:x", 900000),  // Other
        make_item("project_log_files", 5),     // Temporary files
        make_item("python_cache", 3),          // Caches
        make_item("dotnet_build", 2),          // Build output
        make_item("node_modules", 1),          // Dependencies
    };
    // The five items fall into five different groups with non-zero sizes. This makes sure there is
    // something for the three-row limit to cut off, and stops the test before back() could be
    // called on an empty result.
    ASSERT_EQ(aggregate_insight_rows(items).size(), 5u);
    const std::vector<InsightRow> expected = {
        {"Dependencies", 1}, {"Build output", 2}, {"Caches", 3}};
    EXPECT_EQ(mini_insights_rows_for_items(items), expected);
    // The second argument is the row limit, which is 3 when left out as above. With 5 the last
    // group in the fixed order appears too, which shows that the large Other row was cut by
    // position and not by size.
    EXPECT_EQ(mini_insights_rows_for_items(items, 5).back(), (InsightRow{"Other", 900000}));
    // The total covers all the items and not only the rows that fit: 900000 + 5 + 3 + 2 + 1 =
    // 900011.
    EXPECT_EQ(total_size_bytes(items), 900011u);
}

TEST(InsightRowStyles, UnknownLabelsUseTheOtherPair) {
    EXPECT_EQ(insight_row_style("Caches").start, "#d97706");
    EXPECT_EQ(insight_row_style("Caches").end, "#f59e0b");
    // An unknown label and an empty one must still give usable colours, so a label added without a
    // style falls back instead of failing.
    EXPECT_EQ(insight_row_style("Something else").start, "#64748b");
    EXPECT_EQ(insight_row_style("").end, "#94a3b8");
}

TEST(BlendHex, BlendsRoundsDownAndClamps) {
    struct Case {
        std::string start, end;
        double ratio;
        std::string expected;
    };
    // Each channel is start + (end - start) * ratio, with the fraction dropped from the final sum.
    // From 0x25 (37) to 0x38 (56) at 0.72 gives 50.68, so 50, or 0x32. The white-to-black row
    // matters because 255 - 127.5 is 127.5 and becomes 0x7f; cutting the negative difference to
    // -127 first would give 0x80. Ratios of -3 and 7 return the start and end colours, and output
    // is lower case whatever the input was.
    const std::vector<Case> cases = {
        {"#000000", "#ffffff", 0.5, "#7f7f7f"},
        {"000000", "FFFFFF", 0.5, "#7f7f7f"},  // "#" optional, upper case accepted
        {"#ffffff", "#000000", 0.5, "#7f7f7f"},
        {"#123456", "#abcdef", -3.0, "#123456"},
        {"#123456", "#abcdef", 7.0, "#abcdef"},
        {"#123456", "#ABCDEF", 1.0, "#abcdef"},
        // The bar fills of the five groups at the fixed ratio.
        {"#2563eb", "#38bdf8", 0.72, "#32a3f4"},
        {"#16a34a", "#22c55e", 0.72, "#1ebb58"},
        {"#d97706", "#f59e0b", 0.72, "#ed9309"},
        {"#7c3aed", "#a78bfa", 0.72, "#9a74f6"},
        {"#64748b", "#94a3b8", 0.72, "#8695ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blend_hex(c.start, c.end, c.ratio), c.expected)
            << c.start << " " << c.end << " " << c.ratio;
    }
}

TEST(BlendHex, RejectsAnythingButSixHexDigits) {
    // "#12345g" and "12 456" hold six characters after the optional "#", so a length check alone
    // would let them through. "##123456" shows that only one leading "#" may be dropped, and
    // "#fff" that the three-digit short form is refused.
    for (const std::string bad : {"", "#", "#fff", "#12345g", "#1234567", "##123456", "12 456"}) {
        // The bad text is tried in both positions, so each colour has to be validated even when
        // the other one is fine.
        EXPECT_THROW(blend_hex(bad, "#000000", 0.5), std::invalid_argument) << bad;
        EXPECT_THROW(blend_hex("#000000", bad, 0.5), std::invalid_argument) << bad;
    }
}

TEST(ShareBar, FillLengthTruncatesAndKeepsTinyGroupsVisible) {
    struct Case {
        std::uint64_t value, total;
        int bar_width, expected;
    };
    // The length is value / divisor * width, rounded down, then raised to at least 8 for a
    // non-zero value and finally capped at the track width. The order matters: 1 of 1000 on a 5 px
    // track is raised to 8 and must then come back to 5. With a total of 0 the divisor becomes 1,
    // so 3 / 1 * 100 is 300 and is capped at 100.
    const std::vector<Case> cases = {
        {1, 4, 219, 54},     // a quarter of 219 is 54.75
        {5, 1000, 300, 8},   // 0.5 % of 300 would be 1.5 px
        {0, 1000, 300, 0},   // a zero size draws the track alone
        {10, 10, 300, 300},  // the whole bar
        {20, 10, 300, 300},  // never past the track's end
        {3, 0, 100, 100},    // the divisor is at least 1
        {1, 1000, 5, 5},     // the minimum never overruns a very short track
        {2, 3, 100, 66},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(share_bar_fill_length(c.value, c.total, c.bar_width), c.expected)
            << c.value << "/" << c.total << " of " << c.bar_width;
    }
}

TEST(PillShape, EllipseWhenNoWiderThanTallLineOtherwise) {
    // Arguments are left, top, right, bottom. The three boxes here have no width, no height, and a
    // right edge to the left of the left edge; none of them may draw anything.
    const PillShape none_w = pill_shape(10, 0, 10, 9);
    EXPECT_EQ(none_w.kind, PillShape::Kind::none);
    EXPECT_EQ(pill_shape(10, 9, 20, 9).kind, PillShape::Kind::none);
    EXPECT_EQ(pill_shape(20, 0, 10, 9).kind, PillShape::Kind::none);

    const PillShape small = pill_shape(2, 3, 10, 13);  // 8 wide, 10 high
    EXPECT_EQ(small.kind, PillShape::Kind::ellipse);
    EXPECT_DOUBLE_EQ(small.x0, 2);
    EXPECT_DOUBLE_EQ(small.y1, 13);

    // The line's ends are inset by half the height, so a 10 by 10 box gives 5 for both. A line of
    // no length is not enough, hence the ellipse for equal ends as well as for crossed ones.
    const PillShape square = pill_shape(0, 0, 10, 10);  // xe == xs
    EXPECT_EQ(square.kind, PillShape::Kind::ellipse);

    // Half the height is 5, so the line runs from 7 + 5 to 107 - 5 at mid-height 25, and its
    // thickness is the full height of 10.
    const PillShape wide = pill_shape(7, 20, 107, 30);  // 100 wide, 10 high
    EXPECT_EQ(wide.kind, PillShape::Kind::line);
    EXPECT_DOUBLE_EQ(wide.xs, 12);
    EXPECT_DOUBLE_EQ(wide.xe, 102);
    EXPECT_DOUBLE_EQ(wide.y, 25);
    EXPECT_DOUBLE_EQ(wide.width, 10);

    // A box thinner than a pixel still draws with a width of one.
    const PillShape thin = pill_shape(0, 0, 50, 0.5);
    // The height is 0.5, which would also be the line width if it were not raised to 1.
    EXPECT_EQ(thin.kind, PillShape::Kind::line);
    EXPECT_DOUBLE_EQ(thin.width, 1);
}

TEST(MiniChartLayout, FollowsTheCanvasWidthWithFloors) {
    struct Case {
        int canvas, width, label, left, bar;
    };
    // In each row the bar starts 12 after the label width, and 76 stays free to the right of the
    // bar: 420 - 125 - 76 = 219. A change to one column therefore has to be carried into the
    // others. A canvas of 0 must give the 420 layout and not the 340 minimum.
    const std::vector<Case> cases = {
        {420, 420, 113, 125, 219},
        {0, 420, 113, 125, 219},      // an unmeasured canvas counts as 420
        {200, 340, 96, 108, 156},     // never narrower than 340
        {1000, 1000, 128, 140, 784},  // the label width is capped
    };
    for (const auto& c : cases) {
        const MiniChartLayout layout = mini_chart_layout(c.canvas);
        EXPECT_EQ(layout.width, c.width) << c.canvas;
        EXPECT_EQ(layout.label_width, c.label) << c.canvas;
        EXPECT_EQ(layout.bar_left, c.left) << c.canvas;
        EXPECT_EQ(layout.bar_width, c.bar) << c.canvas;
    }
}

TEST(MiniChartLayout, DivisorFallsBackToRowsThenOne) {
    // A non-zero total wins even when the rows add up to something else, here 500 against 10. Only
    // a total of 0 falls back to the row sum, 10 + 5 = 15, and with no rows to 1, so the share
    // calculation never divides by zero.
    EXPECT_EQ(mini_chart_divisor(500, {{"Caches", 10}}), 500u);
    EXPECT_EQ(mini_chart_divisor(0, {{"Caches", 10}, {"Other", 5}}), 15u);
    EXPECT_EQ(mini_chart_divisor(0, {}), 1u);
}

TEST(Recommendation, NoCandidates) {
    // An empty list gets its own text, with no count and no selection hint, even in Comprehensive
    // mode with the caution flag set.
    EXPECT_EQ(recommendation_for_items({}, ScanMode::comprehensive, true),
              "No cleanup candidates found yet. Scan a workspace, then review each item before "
              "approving cleanup.");
}

TEST(Recommendation, SentencesForEachMixAndMode) {
    // Closing sentence when no item is marked. The preview hint below replaces it once something
    // is marked; it starts with a space because it directly follows "selected.".
    const std::string select_hint =
        "Select only the items you recognize; Clearvane will show a final preview before "
        "anything moves.";
    const std::string preview_hint = " Use Preview selected cleanup to see the final dry-run list.";
    // Both items are Caution and only one is marked, so the caution count (2) and the selected
    // count (1) cannot be confused.
    const std::vector<CleanupItem> two_caution_one_marked = {
        make_item("project_log_files", 1, HIGH_RISK, true),
        make_item("project_temp_folders", 1, HIGH_RISK)};
    const std::vector<CleanupItem> one_of_each = {make_item("os_junk", 1, LOW_RISK),
                                                  make_item("node_modules", 1, REVIEW_RISK),
                                                  make_item("project_log_files", 1, HIGH_RISK)};

    struct Case {
        std::string name;
        std::vector<CleanupItem> items;
        std::string mode;
        // Matters only together with Custom mode. The last case sets it in Recommended mode and
        // still expects the "not included by default" wording.
        bool custom_caution;
        std::string expected;
    };
    // Sentences come in a fixed order: total, low risk, review needed, caution, then either the
    // selected count with the preview hint or the select hint. A risk level with no items adds no
    // sentence. The caution wording depends on the mode and the flag, not on how the items came to
    // be in the list, so the same two items read differently in the Comprehensive and Recommended
    // cases.
    const std::vector<Case> cases = {
        {"one low, nothing marked",
         {make_item("os_junk", 1, LOW_RISK)},
         SCAN_MODE_CONSERVATIVE,
         false,
         "1 cleanup candidate found. 1 low-risk item can usually be cleaned safely after "
         "review. " +
             select_hint},
        {"comprehensive", two_caution_one_marked, SCAN_MODE_COMPREHENSIVE, false,
         "2 cleanup candidates found. 2 caution items are included because Comprehensive mode "
         "is active. Review them carefully before selecting. 1 item selected." +
             preview_hint},
        {"selector switched to Recommended", two_caution_one_marked, SCAN_MODE_RECOMMENDED, false,
         "2 cleanup candidates found. 2 caution items require extra care and are not included "
         "by default. 1 item selected." +
             preview_hint},
        {"custom with caution on", one_of_each, SCAN_MODE_CUSTOM, true,
         "3 cleanup candidates found. 1 low-risk item can usually be cleaned safely after "
         "review. 1 review-needed folder should be checked before cleanup. 1 caution item is "
         "included by your Custom scan settings. Review it carefully before selecting. " +
             select_hint},
        {"custom with caution off", one_of_each, SCAN_MODE_CUSTOM, false,
         "3 cleanup candidates found. 1 low-risk item can usually be cleaned safely after "
         "review. 1 review-needed folder should be checked before cleanup. 1 caution item "
         "requires extra care and are not included by default. " +
             select_hint},
        {"comprehensive, single caution",
         {make_item("project_log_files", 1, HIGH_RISK)},
         "  Comprehensive (Caution)  ",  // the selector text is normalised
         false,
         "1 cleanup candidate found. 1 caution item is included because Comprehensive mode is "
         "active. Review it carefully before selecting. " +
             select_hint},
        {"caution flag ignored outside Custom",
         {make_item("project_log_files", 1, HIGH_RISK)},
         SCAN_MODE_RECOMMENDED,
         true,
         "1 cleanup candidate found. 1 caution item requires extra care and are not included by "
         "default. " +
             select_hint},
    };
    for (const auto& c : cases) {
        // The mode goes through parse_scan_mode as text, so these cases also cover the parser,
        // including the padded selector label with its "(Caution)" ending.
        EXPECT_EQ(recommendation_for_items(c.items, parse_scan_mode(c.mode), c.custom_caution),
                  c.expected)
            << c.name;
    }
}

TEST(Recommendation, LargeCountsAreGrouped) {
    std::vector<CleanupItem> items;
    // The review items are added first, yet the low-risk sentence must come first, so the order
    // follows the risk level and not the list. 1500 + 1200 gives the 2,700 total, and each count
    // needs its thousands separator.
    for (int i = 0; i < 1500; ++i) items.push_back(make_item("node_modules", 1, REVIEW_RISK, true));
    for (int i = 0; i < 1200; ++i) items.push_back(make_item("os_junk", 1, LOW_RISK));
    EXPECT_EQ(recommendation_for_items(items, ScanMode::recommended, false),
              "2,700 cleanup candidates found. 1,200 low-risk items can usually be cleaned "
              "safely after review. 1,500 review-needed folders should be checked before "
              "cleanup. 1,500 items selected. Use Preview selected cleanup to see the final "
              "dry-run list.");
}

}  // namespace
}  // namespace clearvane
