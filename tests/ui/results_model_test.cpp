/*
 * Checks how typed filter texts become limits, and how the results model uses those limits to
 * hide, order and draw cleanup items. Texts are parsed as numbers first, then compiled into whole
 * days and bytes, then compared with one item and its search text. The model tests repeat that
 * path from the outside: set_items hands over the list, rebuild picks and orders the visible rows,
 * and the assertions read the rows back. Row numbers mean positions in the latest rebuild, so a
 * changed sort or filter gives them a new meaning.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/comma_locale.hpp"
#include "ui/results_model.hpp"
#include "ui_core/results_filter.hpp"
#include "ui_test_support.hpp"

namespace clearvane::ui {
namespace {

using testing::make_item;

TEST(ParseFloatVar, TextsThatAreNotPositiveNumbersCountAsZero) {
    // A German desktop session: "7.9" must still be 7.9, not 7 or 0.
    const clearvane::testing::CommaLocale comma;
    CLEARVANE_REQUIRE_COMMA_LOCALE(comma);
    // Blanks around a number are accepted, but leftover characters make the whole text count as
    // zero, so "1.5x" is not read as 1.5. Exponents work while hex does not. "1e400" is too large
    // for a double and ends as 0, unlike the finite 1e300 used in the next test.
    const std::pair<const char*, double> cases[] = {
        {"", 0.0},     {"   ", 0.0},  {"7.9", 7.9},  {" 12 ", 12.0}, {"-3", 0.0},
        {"abc", 0.0},  {"1.5x", 0.0}, {"nan", 0.0},  {"inf", 0.0},   {"1e2", 100.0},
        {"0x10", 0.0}, {".5", 0.5},   {"1e400", 0.0}};
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(parse_float_var(text), expected) << "text: '" << text << "'";
    }
}

// Days and bytes are cut down to whole numbers after scaling: "7.9" days gives 7, and "0.5" MB
// gives 0.5 * 1048576 = 524288 bytes. An unset risk stays empty, which means no risk limit.
TEST(CompileFilter, FractionsAreDroppedAndHugeValuesStayUsable) {
    FilterValues values;
    values.min_age_days = "7.9";
    values.min_size_mb = "0.5";
    CompiledFilter filter = compile_filter(values);
    EXPECT_EQ(filter.min_age_days, 7);
    EXPECT_EQ(filter.min_size_bytes, 524288u);
    EXPECT_FALSE(filter.risk.has_value());

    // 1e300 fits a double but not a 64-bit integer, and converting it directly would be undefined
    // behaviour in C++. The limits must therefore stop at the largest value of their type.
    values.min_age_days = "1e300";
    values.min_size_mb = "1e300";
    values.risk_filter = HIGH_RISK;
    filter = compile_filter(values);
    EXPECT_EQ(filter.min_age_days, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(filter.min_size_bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(filter.risk, std::optional<RiskLevel>(HIGH_RISK));
}

// One row of the table below: the filter as typed, the item it is applied to, and whether the item
// should stay. The name is printed on failure, since the loop would otherwise not tell which row
// broke.
struct VisibilityCase {
    const char* name;
    FilterValues filter;
    CleanupItem item;
    bool visible;
};

// An item whose project last changed `idle` days ago and that frees `frees` bytes.
CleanupItem with_space(std::int64_t idle, std::uint64_t frees) {
    // Size (1 GiB) and age (400 days) are far above the limits used with this helper. A filter
    // that compared them by mistake, instead of the idle days and freed bytes, would keep items
    // the cases expect to be hidden.
    CleanupItem item = make_item("/a", LOW_RISK, 1 << 30, 400);
    item.space_counted = true;
    item.project_idle_days = idle;
    item.frees_bytes = frees;
    return item;
}

// Sets the two fields by name because the four-value braces in the cases reach only search, risk,
// age and size. Those four keep their defaults here, so only the limits given can hide an item.
FilterValues idle_and_frees(const char* idle, const char* frees) {
    FilterValues values;
    values.min_project_idle_days = idle;
    values.min_frees_mb = frees;
    return values;
}

// Limits are inclusive, and a negative age or idle time means unknown and passes any limit. That
// is why 0 days is hidden by a limit of 7 while -1 is kept: the check can't be a plain "less
// than".
TEST(ItemVisible, EachFilterInTurn) {
    // Gives the search cases several separate texts to hit: the path, the group its category
    // belongs to, the safety label and the note.
    CleanupItem long_path = make_item("/w/app/node_modules", REVIEW_RISK, 10, 3, "node_modules");
    long_path.long_path_warning = true;
    long_path.long_path_note = "Some paths exceed 240 characters";
    const VisibilityCase cases[] = {
        {"age below limit hidden",
         {"", std::nullopt, "7.9", "0"},
         make_item("/a", LOW_RISK, 1, 6),
         false},
        {"age zero hidden", {"", std::nullopt, "7.9", "0"}, make_item("/a", LOW_RISK, 1, 0), false},
        {"age at limit kept",
         {"", std::nullopt, "7.9", "0"},
         make_item("/a", LOW_RISK, 1, 7),
         true},
        {"unknown age kept",
         {"", std::nullopt, "7.9", "0"},
         make_item("/a", LOW_RISK, 1, -1),
         true},
        {"size below half MB hidden",
         {"", std::nullopt, "0", "0.5"},
         make_item("/a", LOW_RISK, 524287),
         false},
        {"size at half MB kept",
         {"", std::nullopt, "0", "0.5"},
         make_item("/a", LOW_RISK, 524288),
         true},
        {"risk mismatch hidden", {"", HIGH_RISK, "0", "0"}, make_item("/a", LOW_RISK, 1), false},
        {"risk match kept", {"", LOW_RISK, "0", "0"}, make_item("/a", LOW_RISK, 1), true},
        {"search upper case path", {"NODE_MODULES", std::nullopt, "0", "0"}, long_path, true},
        {"search insight group", {"dependencies", std::nullopt, "0", "0"}, long_path, true},
        {"search safety label", {"long path", std::nullopt, "0", "0"}, long_path, true},
        {"search long-path note", {"exceed 240", std::nullopt, "0", "0"}, long_path, true},
        {"search misses",
         {"dependencies", std::nullopt, "0", "0"},
         make_item("/a/__pycache__", LOW_RISK, 1),
         false},
        {"search trims blanks",
         {"  pycache  ", std::nullopt, "0", "0"},
         make_item("/a/__pycache__", LOW_RISK, 1),
         true},
        {"search pieces must be contiguous",
         {"a __", std::nullopt, "0", "0"},
         make_item("/a/__pycache__", LOW_RISK, 1),
         false},
        {"huge age hides known ages",
         {"", std::nullopt, "1e300", "0"},
         make_item("/a", LOW_RISK, 1, 5000),
         false},
        // The project's idleness, not the item's own age, and what it frees, not its size.
        {"project idle below limit hidden", idle_and_frees("30.5", "0"), with_space(29, 1), false},
        {"project idle at limit kept", idle_and_frees("30.5", "0"), with_space(30, 1), true},
        {"project in use hidden", idle_and_frees("1", "0"), with_space(0, 1), false},
        {"unknown project kept", idle_and_frees("30", "0"), with_space(-1, 1), true},
        {"frees below limit hidden", idle_and_frees("0", "1"), with_space(3, 1048575), false},
        {"frees at limit kept", idle_and_frees("0", "1"), with_space(3, 1048576), true},
        {"both limits met", idle_and_frees("3", "1"), with_space(3, 1048576), true},
    };
    for (const VisibilityCase& c : cases) {
        // Runs the whole chain for each case. For "project idle at limit kept", "30.5" compiles to
        // 30, the item has 30 idle days, and 30 is not below 30, so it stays; with 29 it goes. For
        // "frees below limit hidden", "1" MB is 1048576 bytes and the item frees one byte less.
        EXPECT_EQ(item_visible(c.item, item_search_text(c.item), compile_filter(c.filter)),
                  c.visible)
            << c.name;
    }
}

// Reads rows through the model rather than the source list, so the result shows filtering and
// sorting together. Rows stay below rowCount(), so each lookup has an item to point to.
std::vector<std::string> paths_in_order(const ResultsModel& model) {
    std::vector<std::string> paths;
    for (int row = 0; row < model.rowCount(); ++row) paths.push_back(model.item_at_row(row)->path);
    return paths;
}

// Items with equal keys must keep their list order in both directions. Sorting descending by
// reversing an ascending result would break this: "/c" and "/d" are both 300 bytes, and "/c" comes
// first either way.
TEST(ResultsModel, SortsStablyInBothDirections) {
    testing::qt_app();
    ResultsModel empty;
    empty.rebuild({}, Column::path, true);
    EXPECT_EQ(empty.rowCount(), 0) << "a model that never had items sorts without failing";

    ResultsModel model;
    // Result-list order is largest first, as the scan delivers it.
    // Frees and project idleness in other orders than the size: (frees, idle days).
    const std::pair<std::uint64_t, std::int64_t> space[] = {
        {40, 9}, {0, 20}, {50, 9}, {20, 30}, {90, -1}};
    std::vector<CleanupItem> items = {
        make_item("/b", REVIEW_RISK, 500), make_item("/a", LOW_RISK, 400),
        make_item("/c", REVIEW_RISK, 300), make_item("/d", LOW_RISK, 300),
        make_item("/e", HIGH_RISK, 100)};
    // Pairs by index, so space needs one entry per item, in the same order. "/b" gets (40, 9) and
    // "/e" gets (90, -1), whose unknown idle time sorts below every known one.
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].space_counted = true;
        items[i].frees_bytes = space[i].first;
        items[i].project_idle_days = space[i].second;
    }
    model.set_items(items);
    struct SortCase {
        Column column;
        bool desc;
        std::vector<std::string> expected;
    };
    const SortCase cases[] = {
        {Column::size, true, {"/b", "/a", "/c", "/d", "/e"}},
        {Column::size, false, {"/e", "/c", "/d", "/a", "/b"}},
        {Column::risk, false, {"/a", "/d", "/b", "/c", "/e"}},
        {Column::risk, true, {"/e", "/b", "/c", "/a", "/d"}},
        {Column::path, false, {"/a", "/b", "/c", "/d", "/e"}},
        {Column::path, true, {"/e", "/d", "/c", "/b", "/a"}},
        {Column::category, true, {"/b", "/a", "/c", "/d", "/e"}},  // one category: list order
        {Column::category, false, {"/b", "/a", "/c", "/d", "/e"}},
        {Column::frees, true, {"/e", "/c", "/b", "/d", "/a"}},
        {Column::frees, false, {"/a", "/d", "/b", "/c", "/e"}},
        {Column::project_idle, true, {"/d", "/a", "/b", "/c", "/e"}},
        {Column::project_idle, false, {"/e", "/b", "/c", "/a", "/d"}},
    };
    // One model serves all cases, so each rebuild has to start from the list order, not from the
    // rows left by the case before. The category cases show it: they follow a descending path
    // sort, yet expect "/b" first rather than "/e".
    for (const SortCase& c : cases) {
        model.rebuild({}, c.column, c.desc);
        EXPECT_EQ(paths_in_order(model), c.expected)
            << static_cast<int>(c.column) << (c.desc ? " desc" : " asc");
    }

    // Marks change between rebuilds; the mark order follows them.
    model.rebuild({}, Column::size, true);
    model.toggle_row(2);  // "/c"
    model.toggle_row(4);  // "/e"
    model.rebuild({}, Column::selected, true);
    EXPECT_EQ(paths_in_order(model), (std::vector<std::string>{"/c", "/e", "/b", "/a", "/d"}));
    model.rebuild({}, Column::selected, false);
    EXPECT_EQ(paths_in_order(model), (std::vector<std::string>{"/b", "/a", "/d", "/c", "/e"}));
    // Only the risk limit is set, leaving the two review items. The mark on "/c" plays no part in
    // a path sort.
    FilterValues only_review;
    only_review.risk_filter = REVIEW_RISK;
    model.rebuild(only_review, Column::path, true);
    EXPECT_EQ(paths_in_order(model), (std::vector<std::string>{"/c", "/b"}));
}

// Cell texts, row tags and colours come from the same row, so the test reads all three before and
// after a mark is toggled.
TEST(ResultsModel, CellsTagsAndColours) {
    testing::qt_app();
    ResultsModel model;
    // Size, freed bytes, file count and age all differ, so a value shown in the wrong column is
    // noticed.
    CleanupItem caution = make_item("/w/tmp", HIGH_RISK, 2048, 1);
    caution.file_count = 12345;
    caution.long_path_warning = true;
    caution.space_counted = true;
    caution.frees_bytes = 8192;
    caution.project_idle_days = 0;
    model.set_items(
        {caution, make_item("/w/x", LOW_RISK, 10, 0), make_item("/w/y", REVIEW_RISK, 5)});
    // Largest first puts the items at rows 0, 1 and 2 in the order they were given: 2048, 10 and 5
    // bytes.
    model.rebuild({}, Column::size, true);

    const QStringList values = model.row_values(0);
    // Must stop the test on a mismatch, because the lines below index up to 10 without a check.
    ASSERT_EQ(values.size(), COLUMN_COUNT);
    EXPECT_EQ(values[0], QStringLiteral("\u2610"));
    EXPECT_EQ(values[1], QStringLiteral("Caution"));
    EXPECT_EQ(values[2], QStringLiteral("Long path"));
    EXPECT_EQ(values[4], QStringLiteral("2.00 KB"));
    EXPECT_EQ(values[5], QStringLiteral("8.00 KB"));
    EXPECT_EQ(values[6], QStringLiteral("12,345"));
    EXPECT_EQ(values[7], QStringLiteral("1 day"));
    EXPECT_EQ(values[8], QStringLiteral("Active"));
    EXPECT_EQ(values[10], QStringLiteral("/w/tmp"));
    // Without the figures the cells say nothing rather than "0 B".
    EXPECT_EQ(model.row_values(1)[5], QString());
    EXPECT_EQ(model.row_values(1)[8], QStringLiteral("Unknown"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Frees"));
    EXPECT_EQ(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Project idle"));
    EXPECT_TRUE(model.headerData(5, Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("hard links")));

    // The stripe follows the row's position, and the risk tag follows the item.
    EXPECT_EQ(model.row_tags(0), (QStringList{"risk_caution", "row_even"}));
    EXPECT_EQ(model.row_tags(1), (QStringList{"risk_low", "row_odd"}));
    EXPECT_EQ(model.row_tags(2), (QStringList{"risk_review", "row_even"}));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QBrush>().color(),
              QColor("#166534"));
    EXPECT_EQ(model.data(model.index(2, 1), Qt::ForegroundRole).value<QBrush>().color(),
              QColor("#92400e"));

    // The checked tag replaces the stripe tag instead of joining it, so a marked row has one
    // background, while its risk tag stays.
    model.toggle_row(1);
    EXPECT_EQ(model.row_values(1)[0], QStringLiteral("\u2611"));
    EXPECT_EQ(model.row_tags(1), (QStringList{"risk_low", "row_checked"}));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor("#eff6ff"));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor("#ffffff"));
}

}  // namespace
}  // namespace clearvane::ui
