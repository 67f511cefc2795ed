#pragma once

#include <vector>

#include <QString>
#include <QWidget>

namespace clearvane::ui {

// One page of the Safety Center: its tab title, introduction and points.
struct SafetyPage {
    QString title;
    QString introduction;
    std::vector<QString> points;
};

// The pages in tab order; the long-path page quotes the scanner's current thresholds.
std::vector<SafetyPage> safety_pages();

// "Clearvane Safety Center": how the review-first model protects files.
class SafetyWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SafetyWindow(QWidget* main_window);
};

}  // namespace clearvane::ui
