/*
 * Tests the insights chart by painting it into an image and looking at the colours of single
 * pixels. The canvas tests pass chosen rows and a chosen total to the drawing function through
 * render_chart; the widget test goes the longer way, from cleanup items through set_results to a
 * grabbed image; the last test draws pills directly. The chart tests sample fixed positions that
 * hold for a 420 px width, so a change of layout in the chart has to be followed here.
 */
#include "ui/insights_chart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "core/insights.hpp"
#include "qt_app.hpp"

namespace clearvane::ui {
namespace {

using clearvane::testing::qt_app;

const QColor WHITE(255, 255, 255);
const QColor TRACK(QString::fromStdString(INSIGHT_TRACK_COLOR));
const QColor DEPENDENCIES_FILL("#32a3f4");
const QColor BUILD_FILL("#1ebb58");
const QColor CACHES_FILL("#ed9309");
const QColor TEMPORARY_FILL("#9a74f6");
const QColor OTHER_FILL("#8695ab");

// Pixel row through the middle of the n-th bar (bars are 9 px high, 29 px apart from y 30).
int bar_middle_row(int n) {
    return 30 + 29 * n + 4;
}

QImage render_chart(const std::vector<InsightRow>& rows, std::uint64_t total, int width = 420) {
    qt_app();
    QImage image(width, MiniInsightsChart::CANVAS_HEIGHT, QImage::Format_RGB32);
    image.fill(WHITE);
    QPainter painter(&image);
    draw_mini_insights_canvas(painter, width, rows, total);
    // Painting has to end while the image is still in place, before it is returned, because a
    // QImage should not be copied or moved under an active painter.
    painter.end();
    return image;
}

int count_in_row(const QImage& image, int y, const QColor& colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Colours must match exactly, so a blended pixel at the end of a bar counts for neither
        // fill nor track; the callers therefore allow a few pixels of tolerance.
        if (image.pixelColor(x, y) == colour) ++count;
    }
    return count;
}

bool colour_anywhere(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        if (count_in_row(image, y, colour) > 0) return true;
    }
    return false;
}

bool drawn_between(const QImage& image, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        if (count_in_row(image, y, WHITE) != image.width()) return true;
    }
    return false;
}

TEST(MiniInsightsCanvas, EmptyResultsShowOnlyTitleAndHint) {
    const QImage image = render_chart({}, 0);
    EXPECT_TRUE(drawn_between(image, 0, 22)) << "title";
    EXPECT_TRUE(drawn_between(image, 30, 52)) << "no-results hint";
    EXPECT_FALSE(drawn_between(image, 60, image.height()));
    EXPECT_FALSE(colour_anywhere(image, TRACK));
}

TEST(MiniInsightsCanvas, QuarterShareFillsItsPartOfTheTrack) {
    // 420 px canvas: bars start at x 125 and are 219 px long; a quarter fills 54 px.
    const QImage image = render_chart({{"Dependencies", 250}}, 1000);
    const int y = bar_middle_row(0);
    EXPECT_EQ(image.pixelColor(130, y), DEPENDENCIES_FILL);
    EXPECT_EQ(image.pixelColor(170, y), DEPENDENCIES_FILL);
    // The fill ends near x 179 and the track at 344, so 170 and 200 lie on either side of the
    // fill's end, and 346 lies just outside the track.
    EXPECT_EQ(image.pixelColor(200, y), TRACK);
    EXPECT_EQ(image.pixelColor(330, y), TRACK);
    EXPECT_NE(image.pixelColor(120, y), TRACK) << "the track starts at the bar's left edge";
    EXPECT_NE(image.pixelColor(346, y), TRACK) << "the track ends at the bar's right edge";
    EXPECT_NEAR(count_in_row(image, y, DEPENDENCIES_FILL), 54, 2);
    EXPECT_NEAR(count_in_row(image, y, TRACK), 219 - 54, 3);
    EXPECT_TRUE(drawn_between(image, 26, 44)) << "label and size text";
    EXPECT_FALSE(drawn_between(image, 50, image.height())) << "one row only";
}

TEST(MiniInsightsCanvas, TinyGroupStillShowsAnEightPixelFill) {
    const QImage image = render_chart({{"Caches", 1}}, 1000000);
    // A millionth of 219 px would be invisible, so the minimum width of 8 px applies.
    EXPECT_NEAR(count_in_row(image, bar_middle_row(0), CACHES_FILL), 8, 2);
}

TEST(MiniInsightsCanvas, ZeroSizeRowDrawsTheTrackAlone) {
    // The minimum width does not apply to size 0, while the second row, with 10 of 10, fills the
    // whole track.
    const QImage image = render_chart({{"Caches", 0}, {"Other", 10}}, 10);
    EXPECT_EQ(count_in_row(image, bar_middle_row(0), CACHES_FILL), 0);
    EXPECT_NEAR(count_in_row(image, bar_middle_row(0), TRACK), 219, 3);
    EXPECT_NEAR(count_in_row(image, bar_middle_row(1), OTHER_FILL), 219, 3);
}

TEST(MiniInsightsChart, ShowsTheFirstThreeGroupsOfTheResults) {
    qt_app();
    auto item = [](const std::string& rule_key, std::uint64_t size) {
        CleanupItem it;
        it.rule_key = rule_key;
        it.size_bytes = size;
        return it;
    };
    // "Other" is by far the largest, but only the first three groups in order are drawn.
    const std::vector<CleanupItem> items = {
        item("custom_target:x", 9000), item("project_log_files", 400), item("python_cache", 300),
        item("dotnet_build", 200), item("node_modules", 100)};
    MiniInsightsChart chart;
    EXPECT_EQ(chart.objectName(), "mini_insights_canvas");
    chart.resize(420, MiniInsightsChart::CANVAS_HEIGHT);
    chart.set_results(items);
    ASSERT_EQ(chart.rows().size(), 3u);
    // The total counts all five items, 9000 + 400 + 300 + 200 + 100, although only three groups
    // are kept as rows.
    EXPECT_EQ(chart.total(), 10000u);

    const QImage image = chart.grab().toImage();
    // The pixel positions hold only when one widget pixel is one image pixel; with a higher device
    // pixel ratio the grab would be larger and the test stops here.
    ASSERT_EQ(image.width(), 420);
    ASSERT_EQ(image.height(), MiniInsightsChart::CANVAS_HEIGHT);
    const struct {
        int row;
        QColor fill;
    } expected[] = {{0, DEPENDENCIES_FILL}, {1, BUILD_FILL}, {2, CACHES_FILL}};
    for (const auto& e : expected) {
        // Even the largest of the three, 300 of 10000, would get only 6.6 of 219 px, so each bar
        // shows the 8 px minimum.
        EXPECT_NEAR(count_in_row(image, bar_middle_row(e.row), e.fill), 8, 2) << e.row;
    }
    EXPECT_FALSE(colour_anywhere(image, TEMPORARY_FILL));
    EXPECT_FALSE(colour_anywhere(image, OTHER_FILL));

    // Clearing the results brings back the empty chart.
    chart.set_results({});
    const QImage empty = chart.grab().toImage();
    EXPECT_FALSE(colour_anywhere(empty, TRACK));
    EXPECT_TRUE(drawn_between(empty, 30, 52));
}

TEST(Pill, ShortBoxIsAnEllipseAndLongBoxARoundedBar) {
    qt_app();
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(WHITE);
    const QColor red("#ff0000");
    const QColor blue("#0000ff");
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        draw_pill(painter, 10, 10, 18, 20, red);  // 8 wide, 10 high
        draw_pill(painter, 50, 10, 150, 20, blue);
        // Boxes without width must draw nothing; the loop at the end looks for stray pixels from x
        // 155 on, which covers this one and the gradient one.
        draw_pill(painter, 160, 10, 160, 20, red);  // empty box
        draw_gradient_pill(painter, 170, 10, 170, 20, "#000000", "#ffffff");
    }
    EXPECT_EQ(image.pixelColor(14, 15), red);
    EXPECT_EQ(image.pixelColor(10, 10), WHITE) << "ellipse corners stay empty";
    EXPECT_EQ(image.pixelColor(17, 19), WHITE);
    // The bar fills x 50..150 between y 10 and 20, with rounded ends.
    EXPECT_EQ(image.pixelColor(51, 15), blue);
    EXPECT_EQ(image.pixelColor(148, 15), blue);
    EXPECT_EQ(image.pixelColor(100, 10), blue);
    EXPECT_EQ(image.pixelColor(100, 19), blue);
    EXPECT_EQ(image.pixelColor(100, 21), WHITE);
    EXPECT_EQ(image.pixelColor(50, 10), WHITE) << "ends are round, not square";
    EXPECT_EQ(image.pixelColor(152, 15), WHITE);
    for (int x = 155; x < 200; ++x) EXPECT_EQ(image.pixelColor(x, 15), WHITE) << x;
}

}  // namespace
}  // namespace clearvane::ui
