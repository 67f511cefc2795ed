#pragma once

#include <QString>
#include <QTextEdit>

namespace clearvane::ui {

// The text of a detail frame (the inspector, the dry-run detail, the restore item detail):
// read-only, every line shown, a path without spaces wrapped wherever it must be. As tall as
// its text between `min_lines` and `max_lines`; past that it scrolls.
class DetailText : public QTextEdit {
    Q_OBJECT
  public:
    DetailText(const QString& text, int min_lines, int max_lines, QWidget* parent = nullptr);

    // Plain text only: a path may hold "<" or "&".
    void set_text(const QString& text);
    QString text() const;

  private:
    void fit_height();

    int min_lines_;
    int max_lines_;
};

}  // namespace clearvane::ui
