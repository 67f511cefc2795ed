/*
 * Paints the storage charts: one labelled bar per category, its length showing the category's
 * share of a total. Both widgets keep their rows and total and, on each paint, fill their
 * background and pass the data to a free drawing function. Those functions walk down the rows and
 * share draw_share_bar(), which lays a coloured fill over a full-width track; both parts end in
 * draw_pill(). The drawing functions take a plain QPainter and put its state back before they
 * return.
 */
#include "ui/insights_chart.hpp"

#include <algorithm>
#include <utility>

#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QStringList>

#include "core/text.hpp"
#include "ui/theme.hpp"

namespace clearvane::ui {

namespace {

QFont sized_font(const QPainter& painter, int point_size, bool bold) {
    // Starts from the painter's current font, so the family carries over. Size and weight are both
    // set, so nothing of them is left from the text drawn before.
    QFont font = painter.font();
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

}  // namespace

void draw_pill(QPainter& painter, double x0, double y0, double x1, double y1, const QColor& fill) {
    // pill_shape() decides the geometry; here it is only painted. The ellipse is given by its box,
    // the line by its centre points and width.
    const PillShape shape = pill_shape(x0, y0, x1, y1);
    if (shape.kind == PillShape::Kind::none) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (shape.kind == PillShape::Kind::ellipse) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(shape.x0, shape.y0, shape.x1 - shape.x0, shape.y1 - shape.y0));
    } else {
        // A wide line with round caps gives fully rounded ends without seams.
        QPen pen(fill);
        pen.setWidthF(shape.width);
        // Round caps reach half the pen width beyond each end of the line. With a width of 10, a
        // line from 5 to 95 covers 0 to 100, so xs and xe have to lie inside the bar.
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(shape.xs, shape.y), QPointF(shape.xe, shape.y));
    }
    painter.restore();
}

void draw_gradient_pill(QPainter& painter, double x0, double y0, double x1, double y1,
                        const std::string& start, const std::string& end) {
    // An empty box returns before any colour is blended.
    if (x1 <= x0 || y1 <= y0) return;
    const std::string blended = blend_hex(start, end, INSIGHT_FILL_BLEND_RATIO);
    draw_pill(painter, x0, y0, x1, y1, QColor(QString::fromStdString(blended)));
}

void draw_share_bar(QPainter& painter, double left, double top, int bar_width, int bar_height,
                    std::uint64_t value, std::uint64_t total, const std::string& group_label) {
    const QColor track(QString::fromStdString(INSIGHT_TRACK_COLOR));
    // The track goes first, since the fill is painted over its left part.
    draw_pill(painter, left, top, left + bar_width, top + bar_height, track);
    // A length of zero leaves the bare track visible.
    const int length = share_bar_fill_length(value, total, bar_width);
    if (length > 0) {
        const InsightRowStyle& style = insight_row_style(group_label);
        draw_gradient_pill(painter, left, top, left + length, top + bar_height, style.start,
                           style.end);
    }
}

void draw_text_left(QPainter& painter, double x, double y, const QString& text) {
    // A tall box centred on y lets the toolkit centre the line vertically.
    constexpr double HALF_BOX = 40.0;
    // The box is far wider than a canvas, so the text is neither wrapped nor cut by it. For y = 40
    // the box runs from 0 to 80 and the line is centred on 40.
    painter.drawText(QRectF(x, y - HALF_BOX, 100000.0, 2 * HALF_BOX),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void draw_mini_insights_canvas(QPainter& painter, int canvas_width,
                               const std::vector<InsightRow>& rows, std::uint64_t total) {
    const MiniChartLayout layout = mini_chart_layout(canvas_width);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    painter.setFont(sized_font(painter, 9, true));
    painter.setPen(QColor(THEME_TEXT));
    draw_text_left(painter, 4, 10, QStringLiteral("Storage by category"));

    if (rows.empty()) {
        painter.setFont(sized_font(painter, 9, false));
        painter.setPen(QColor(THEME_MUTED));
        draw_text_left(painter, 4, 40, QStringLiteral("No scan results yet."));
        // This early return needs its own restore() to match the save() above; otherwise the
        // caller's painter would keep the font and pen set here.
        painter.restore();
        return;
    }

    // The rows are measured against this divisor and not against the raw total.
    const std::uint64_t divisor = mini_chart_divisor(total, rows);
    const QFont label_font = sized_font(painter, 8, true);
    const QFont size_font = sized_font(painter, 8, false);
    const double left = layout.bar_left;
    const double right = layout.bar_left + layout.bar_width;
    double y = MINI_CHART_FIRST_BAR_TOP;
    for (const auto& row : rows) {
        // Label, bar and size share this middle line. Dividing by 2.0 keeps the half pixel of an
        // odd height.
        const double middle = y + MINI_CHART_BAR_HEIGHT / 2.0;

        painter.setFont(label_font);
        painter.setPen(QColor(THEME_TEXT));
        draw_text_left(
            painter, 4, middle,
            QString::fromStdString(compact_path_text(row.label, MINI_CHART_LABEL_CHARS)));

        draw_share_bar(painter, left, y, layout.bar_width, MINI_CHART_BAR_HEIGHT, row.size_bytes,
                       divisor, row.label);

        painter.setFont(size_font);
        painter.setPen(QColor(THEME_MUTED));
        draw_text_left(painter, right + 8, middle,
                       QString::fromStdString(format_bytes_unsigned(row.size_bytes)));
        y += MINI_CHART_ROW_PITCH;
    }
    painter.restore();
}

MiniInsightsChart::MiniInsightsChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mini_insights_canvas"));
    setFixedHeight(CANVAS_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tells Qt not to clear the background before painting, so paintEvent() must cover the whole
    // widget itself, as its fillRect() does.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void MiniInsightsChart::set_results(const std::vector<CleanupItem>& items) {
    // The rows are cut to MAX_ROWS while the total covers the full list, so the bars shown need
    // not add up to a whole.
    rows_ = mini_insights_rows_for_items(items, MAX_ROWS);
    total_ = total_size_bytes(items);
    update();  // painted when the event loop is next idle
}

void MiniInsightsChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(THEME_PANEL));
    draw_mini_insights_canvas(painter, width(), rows_, total_);
}

void draw_analysis_chart(QPainter& painter, int canvas_width, const std::vector<InsightRow>& rows,
                         std::uint64_t total) {
    constexpr int BAR_LEFT = 150;
    constexpr int RIGHT_MARGIN = 118;
    constexpr int BAR_HEIGHT = 10;
    constexpr int FIRST_BAR_TOP = 18;
    constexpr int ROW_PITCH = 34;
    const int width = std::max(520, canvas_width);
    // At least 1, so that an empty scan does not lead to a division by zero.
    const std::uint64_t divisor = std::max<std::uint64_t>(1, total);
    // At the smallest width of 520 the bar gets 520 - 150 - 118 = 252 px. The left margin holds
    // the label, the right one the size text.
    const int bar_width = std::max(96, width - BAR_LEFT - RIGHT_MARGIN);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (rows.empty()) {
        painter.setFont(sized_font(painter, 10, false));
        painter.setPen(QColor(THEME_MUTED));
        draw_text_left(painter, 14, 22, QStringLiteral("No scan results yet."));
        painter.restore();
        return;
    }
    int top = FIRST_BAR_TOP;
    for (const InsightRow& row : rows) {
        const double middle = top + BAR_HEIGHT / 2.0;
        painter.setFont(sized_font(painter, 9, true));
        painter.setPen(QColor(THEME_TEXT));
        draw_text_left(painter, 8, middle, QString::fromStdString(compact_path_text(row.label, 23)));
        draw_share_bar(painter, BAR_LEFT, top, bar_width, BAR_HEIGHT, row.size_bytes, divisor,
                       row.label);
        painter.setFont(sized_font(painter, 9, false));
        painter.setPen(QColor(THEME_MUTED));
        draw_text_left(painter, BAR_LEFT + bar_width + 12, middle,
                       QString::fromStdString(format_bytes_unsigned(row.size_bytes)));
        // Tops follow at 18, 52, 86 and so on. Changing this pitch or the first top means checking
        // canvas_height(), which reserves the space separately.
        top += ROW_PITCH;
    }
    painter.restore();
}

AnalysisChart::AnalysisChart(std::vector<InsightRow> rows, std::uint64_t total, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), total_(total) {
    setObjectName(QStringLiteral("analysis_chart"));
    setAccessibleName(QStringLiteral("Storage by category chart"));
    // rows_ is used because the parameter has been moved from by now. The height can be fixed
    // once, as the rows do not change later.
    setFixedHeight(canvas_height(rows_.size()));
    setMinimumWidth(200);
    // Painted text is invisible to screen readers, so the same figures are offered as "label:
    // size" pairs.
    QStringList description;
    for (const InsightRow& row : rows_) {
        description << QString::fromStdString(row.label + ": " +
                                              format_bytes_unsigned(row.size_bytes));
    }
    setAccessibleDescription(description.join(QStringLiteral("; ")));
}

int AnalysisChart::canvas_height(std::size_t rows) {
    // Reserves 36 px per row against a drawn pitch of 34, plus 36 px of margin. Three rows need
    // 144 and get the minimum of 170; four get 180.
    return std::max(170, 36 * static_cast<int>(rows) + 36);
}

void AnalysisChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(THEME_PANEL));
    draw_analysis_chart(painter, width(), rows_, total_);
}

}  // namespace clearvane::ui
