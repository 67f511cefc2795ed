// The scan analysis window: what it shows of one scan, and how it scrolls.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include "core/text.hpp"
#include "ui/insights_chart.hpp"
#include "ui/insights_window.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::InsightsWindow;

// Earlier analysis windows stay children of the main window, so the new one is found by comparing
// the children before and after the trigger. This works only if the action creates its window
// before trigger() returns; otherwise the result is nullptr, which the callers stop on with
// ASSERT_NE.
InsightsWindow* open_insights(ui::ClearvaneApp& w) {
    const auto before = w.findChildren<InsightsWindow*>();
    w.action("insights_action")->trigger();
    for (auto* window : w.findChildren<InsightsWindow*>()) {
        if (!before.contains(window)) return window;
    }
    return nullptr;
}

// A missing label yields a text such as "<missing risk_more_0>" instead of a null dereference, so
// the comparison fails and names the label.
QString text_of(InsightsWindow* window, const QString& name) {
    auto* label = window->findChild<QLabel*>(name);
    return label == nullptr ? QStringLiteral("<missing %1>").arg(name) : label->text();
}

// Copies the display text of each cell from the view's own model. A view that is not found gives
// no rows, so callers assert the row count before they index into the result.
std::vector<std::vector<QString>> table_rows(InsightsWindow* window, const char* name) {
    auto* view = window->findChild<QTableView*>(QString::fromLatin1(name));
    std::vector<std::vector<QString>> rows;
    if (view == nullptr) return rows;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            row.push_back(view->model()->index(r, c).data().toString());
        }
        rows.push_back(row);
    }
    return rows;
}

// Seven low-risk caches, a dependency folder, a build folder, a custom target and one
// caution folder.
std::vector<CleanupItem> scan_items() {
    std::vector<CleanupItem> items;
    for (int i = 1; i <= 7; ++i) {
        // The sizes run from 1000 to 7000 bytes and add up to 28,000, which is 28,000 / 1024 =
        // 27.34 KB in the checks below. The first of them, p1, is the smallest item of the scan.
        items.push_back(make_item("/ws/p" + std::to_string(i) + "/__pycache__", LOW_RISK,
                                  static_cast<std::uint64_t>(i) * 1000));
    }
    // 5 << 20 is 5,242,880 bytes and shows as 5.00 MB. As the largest item it decides both the top
    // group and the top item in the summary.
    items.push_back(make_item("/ws/web/node_modules", REVIEW_RISK, 5u << 20, 10, "node_modules"));
    items.push_back(make_item("/ws/web/dist", REVIEW_RISK, 3u << 20, 10, "generic_build"));
    CleanupItem custom = make_item("/ws/api/tools", REVIEW_RISK, 4096, 10, "custom_target:tools");
    // This replaces the category that make_item left; the analysis is expected to put the item in
    // the group "Other".
    custom.category = "Custom target: tools";
    items.push_back(custom);
    items.push_back(make_item("/ws/web/tmp", HIGH_RISK, 2048, 10, "project_temp_folders"));
    return items;
}

TEST(InsightsWindow, ShowsTheWholeScanAndItsTotals) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    const std::vector<CleanupItem> items = scan_items();
    w.finish_scan(items);
    // A filter that hides most rows does not narrow the analysis.
    w.action("select_low_action")->trigger();
    InsightsWindow* window = open_insights(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Clearvane Scan Analysis"));
    EXPECT_EQ(window->size(), QSize(1180, 820));

    // The sum is 8,422,752 bytes. It is computed from the items, so it follows a change to
    // scan_items, while the literal texts below have to be updated by hand.
    std::uint64_t total = 0;
    for (const auto& item : items) total += item.size_bytes;
    const QString total_text = QString::fromStdString(format_bytes_unsigned(total));
    EXPECT_EQ(text_of(window, "insights_stat_0"), QStringLiteral("11"));
    EXPECT_EQ(text_of(window, "insights_stat_1"), total_text);
    EXPECT_EQ(text_of(window, "insights_stat_2"), QStringLiteral("Conservative (Lowest risk)"));
    EXPECT_EQ(text_of(window, "insights_stat_3"), QStringLiteral("Dependencies \u2022 5.00 MB"));
    EXPECT_EQ(text_of(window, "insights_stat_4"), QStringLiteral("node_modules \u2022 5.00 MB"));
    EXPECT_TRUE(
        text_of(window, "insights_mode_note").startsWith(QStringLiteral("Conservative scan:")));

    // The chart's rows and the matrix's totals add up to the scan's total.
    auto* chart = window->findChild<ui::AnalysisChart*>();
    ASSERT_NE(chart, nullptr);
    std::uint64_t charted = 0;
    for (const auto& row : chart->rows()) charted += row.size_bytes;
    EXPECT_EQ(charted, total);
    EXPECT_EQ(chart->height(), 216) << "five groups";
    std::uint64_t matrix_total = 0;
    std::uint64_t matrix_count = 0;
    for (const auto& row : window->analysis().matrix) {
        matrix_total += row.total.bytes;
        matrix_count += row.total.count;
    }
    EXPECT_EQ(matrix_total, total);
    EXPECT_EQ(matrix_count, items.size());
    // The columns are group, low risk, review, caution and total. A cell reads "size / count", and
    // a dash stands for a risk level without items in that group.
    const auto matrix = table_rows(window, "insights_matrix");
    ASSERT_EQ(matrix.size(), 5u);
    EXPECT_EQ(matrix[0], (std::vector<QString>{"Dependencies", "\u2014", "5.00 MB / 1", "\u2014",
                                               "5.00 MB / 1"}));
    EXPECT_EQ(matrix[2][0], QStringLiteral("Caches"));
    EXPECT_EQ(matrix[2][1], QStringLiteral("27.34 KB / 7"));
    // The rows are not sorted by size: Temporary files with 2.00 KB stands before Other with 4.00
    // KB.
    EXPECT_EQ(matrix[3], (std::vector<QString>{"Temporary files", "\u2014", "\u2014", "2.00 KB / 1",
                                               "2.00 KB / 1"}));
    EXPECT_EQ(matrix[4],
              (std::vector<QString>{"Other", "\u2014", "4.00 KB / 1", "\u2014", "4.00 KB / 1"}));

    // Risk columns: seven low-risk items list five and the rest; one caution item is "1 item".
    EXPECT_EQ(text_of(window, "risk_heading_0"), QStringLiteral("7 items \u2022 27.34 KB"));
    EXPECT_EQ(text_of(window, "risk_more_0"), QStringLiteral("\u2026and 2 more"));
    EXPECT_EQ(text_of(window, "risk_heading_2"), QStringLiteral("1 item \u2022 2.00 KB"));
    // With a single item nothing is left over, so the label is not created at all. findChild is
    // asked directly because text_of would turn the null into a text.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("risk_more_2")), nullptr);
    // Review order: the custom target is an "other review-needed" item.
    EXPECT_EQ(text_of(window, "review_line_3"),
              QStringLiteral("\u2022 tools \u2022 Other \u2022 4.00 KB"));

    const auto largest = table_rows(window, "insights_largest");
    ASSERT_EQ(largest.size(), items.size());
    EXPECT_EQ(largest[0], (std::vector<QString>{"5.00 MB", "Review Needed", "Dependencies",
                                                "Node modules", "/ws/web/node_modules"}));
    // The table lists all 11 items from the largest down, so the 1000-byte cache comes last.
    EXPECT_EQ(largest.back()[4], QStringLiteral("/ws/p1/__pycache__"));

    // Fixed at construction: a later scan changes only new windows.
    w.finish_scan({make_item("/ws/other/__pycache__", LOW_RISK, 10)});
    EXPECT_EQ(text_of(window, "insights_stat_0"), QStringLiteral("11"));
    InsightsWindow* second = open_insights(w);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text_of(second, "insights_stat_0"), QStringLiteral("1"));
}

TEST(InsightsWindow, EmptyAndZeroSizedScans) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    // No scan has finished yet: the window still opens, with the empty card in place of the
    // summary card and the chart.
    InsightsWindow* empty = open_insights(w);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->findChild<QWidget*>(QStringLiteral("insights_empty_card")), nullptr);
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("insights_summary_card")), nullptr);
    EXPECT_EQ(empty->findChild<ui::AnalysisChart*>(), nullptr);

    w.finish_scan(
        {make_item("/ws/a/__pycache__", LOW_RISK, 0), make_item("/ws/b/__pycache__", LOW_RISK, 0)});
    InsightsWindow* zero = open_insights(w);
    ASSERT_NE(zero, nullptr);
    // Items without bytes give the chart nothing to draw, so it exists but has no rows.
    EXPECT_TRUE(zero->findChild<ui::AnalysisChart*>()->rows().empty());
    EXPECT_EQ(text_of(zero, "insights_stat_3"), QStringLiteral("None \u2022 0 B"));
    const auto matrix = table_rows(zero, "insights_matrix");
    ASSERT_EQ(matrix.size(), 1u);
    // A cell turns into a dash for lack of items, not for lack of bytes: two empty caches still
    // read "0 B / 2".
    EXPECT_EQ(matrix[0][1], QStringLiteral("0 B / 2"));
}

TEST(InsightsWindow, TheWheelScrollsTheBodyFromAnywhereInTheWindow) {
    WindowFixture f;
    ui::ClearvaneApp& w = f.open_window();
    w.finish_scan(scan_items());
    InsightsWindow* window = open_insights(w);
    ASSERT_NE(window, nullptr);
    QScrollBar* bar = window->body()->verticalScrollBar();
    // Without a scroll range the bar would stay at 0 whatever the wheel does, and the offsets
    // below could not be reached.
    ASSERT_GT(bar->maximum(), 100) << "the body is taller than the window";
    // Sends one wheel event straight to a widget. The pixel delta is left empty, so the angle
    // delta alone carries the movement: 120 is one notch, and a negative value scrolls down.
    // sendEvent returns after the event is handled, so the bar can be read at once.
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Over a table of its own, over a label, over the footer's button: the body scrolls.
    auto* table = window->findChild<QTableView*>(QStringLiteral("insights_matrix"));
    // One notch moves the body by 48. The next two events follow from that: two notches down give
    // 48 + 96 = 144, and one notch up gives 144 - 48 = 96.
    wheel(table->viewport(), -120);
    EXPECT_EQ(bar->value(), 48);
    wheel(window->findChild<QLabel*>(QStringLiteral("insights_workspace")), -240);
    EXPECT_EQ(bar->value(), 144);
    wheel(window->findChild<QWidget*>(QStringLiteral("insights_close_button")), 120);
    EXPECT_EQ(bar->value(), 96);
    // Less than a notch scrolls nothing; the main window's own wheel is left alone.
    wheel(table->viewport(), -60);
    EXPECT_EQ(bar->value(), 96);
    // The tree belongs to the main window, so this notch must not reach the analysis window's
    // scroll bar.
    wheel(f.find<QTableView>("tree")->viewport(), -120);
    EXPECT_EQ(bar->value(), 96);
}

}  // namespace
}  // namespace clearvane::testing
