#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "core/records.hpp"
#include "core/scan_analysis.hpp"

class QScrollArea;

namespace clearvane::ui {

// "Clearvane Scan Analysis": a read-only dashboard of one scan's candidates. Everything is
// fixed when the window is made; a later scan does not change an open window.
class InsightsWindow : public QWidget {
    Q_OBJECT
  public:
    // An empty workspace text reads "Not available".
    InsightsWindow(QWidget* main_window, std::vector<CleanupItem> items, const QString& workspace,
                   ScanMode scan_mode);
    ~InsightsWindow() override;

    const ScanAnalysis& analysis() const { return analysis_; }
    QScrollArea* body() const { return body_; }
    // Scrolls the body by whole wheel notches: -delta / 120, truncated.
    void scroll_by_wheel(int delta);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_body();
    QWidget* summary_card();
    QWidget* chart_card();
    QWidget* review_card();
    QWidget* risk_card();
    QWidget* matrix_card();
    QWidget* largest_card();

    std::vector<CleanupItem> items_;
    QString workspace_;
    ScanMode scan_mode_;
    ScanAnalysis analysis_;
    QScrollArea* body_ = nullptr;
};

}  // namespace clearvane::ui
