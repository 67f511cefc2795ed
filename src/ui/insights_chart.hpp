#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QWidget>

#include "core/insights.hpp"
#include "core/records.hpp"

class QPainter;
class QPaintEvent;

namespace clearvane::ui {

// One rounded bar filling the box; nothing for an empty box.
void draw_pill(QPainter& painter, double x0, double y0, double x1, double y1, const QColor& fill);
// The same bar in the flat blend of the two colours.
void draw_gradient_pill(QPainter& painter, double x0, double y0, double x1, double y1,
                        const std::string& start, const std::string& end);

// One chart row's share bar: the track over the full width, then the fill for value's
// share of total (at least 8 px when value is above zero) in the group's colours.
void draw_share_bar(QPainter& painter, double left, double top, int bar_width, int bar_height,
                    std::uint64_t value, std::uint64_t total, const std::string& group_label);

// Text whose left edge is at x and whose middle is at y.
void draw_text_left(QPainter& painter, double x, double y, const QString& text);

// The compact chart of the main window over a canvas canvas_width pixels wide: the rows
// as share bars of total (the size of all candidates, not only of the rows shown).
void draw_mini_insights_canvas(QPainter& painter, int canvas_width,
                               const std::vector<InsightRow>& rows, std::uint64_t total);

// The scan analysis chart over a canvas canvas_width pixels wide (at least 520 is used):
// one labelled share bar per row, 34 px apart.
void draw_analysis_chart(QPainter& painter, int canvas_width, const std::vector<InsightRow>& rows,
                         std::uint64_t total);

// The "Storage by category" canvas of the scan analysis; its data is fixed when it is made.
class AnalysisChart : public QWidget {
    Q_OBJECT
  public:
    AnalysisChart(std::vector<InsightRow> rows, std::uint64_t total, QWidget* parent = nullptr);

    // max(170, 36 per row + 36).
    static int canvas_height(std::size_t rows);
    const std::vector<InsightRow>& rows() const { return rows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<InsightRow> rows_;
    std::uint64_t total_ = 0;
};

// The "Storage mini-insights" canvas: redraws itself from the last results handed in,
// after every resize and whenever the results change.
class MiniInsightsChart : public QWidget {
  public:
    static constexpr int CANVAS_HEIGHT = 136;
    static constexpr std::size_t MAX_ROWS = 3;

    explicit MiniInsightsChart(QWidget* parent = nullptr);

    // Recomputes the rows and total from the whole result list and schedules a repaint.
    void set_results(const std::vector<CleanupItem>& items);

    const std::vector<InsightRow>& rows() const { return rows_; }
    std::uint64_t total() const { return total_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<InsightRow> rows_;
    std::uint64_t total_ = 0;
};

}  // namespace clearvane::ui
