/*
 * A read-only text box that grows with its text between two line limits and scrolls beyond them.
 * Setting the text changes the document size, whose signal runs fit_height().
 */
#include "ui/detail_text.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextOption>

#include "ui/theme.hpp"

namespace clearvane::ui {

// The upper limit is raised to the lower one if needed, because std::clamp requires ordered
// bounds.
DetailText::DetailText(const QString& text, int min_lines, int max_lines, QWidget* parent)
    : QTextEdit(parent), min_lines_(min_lines), max_lines_(std::max(min_lines, max_lines)) {
    set_style_class(this, "detail_text");
    setReadOnly(true);
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The frame around it gives the room a label would have; no second margin inside.
    document()->setDocumentMargin(0);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fit_height(); });
    set_text(text);
    fit_height();
}

void DetailText::set_text(const QString& text) {
    setPlainText(text);
}

QString DetailText::text() const {
    return toPlainText();
}

void DetailText::fit_height() {
    const int line = fontMetrics().lineSpacing();
    const int margin = static_cast<int>(std::ceil(2 * document()->documentMargin()));
    const int content = static_cast<int>(std::ceil(document()->size().height()));
    // With a line spacing of 16, limits of 4 and 7 and no margin, a content height of 40 gives 64,
    // 90 stays 90, and 200 gives 112.
    const int shown = std::clamp(content, min_lines_ * line + margin, max_lines_ * line + margin);
    const QMargins frame = contentsMargins();
    const int height = shown + frame.top() + frame.bottom();
    // Skipping an unchanged height avoids needless layout passes, which could signal back into
    // this method.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace clearvane::ui
