/*
 * Shows how far a running cleanup has got and stays open until the run ends. The constructor
 * builds the labels and a bar at zero and schedules the first appearance; update_progress() then
 * rewrites the texts and the bar from the numbers of each step. The finished_ flag governs
 * closing: until finish() sets it, closeEvent() and reject() answer with a notice and leave the
 * window open. As with other widgets, calls must come from the user-interface thread.
 */
#include "ui/cleanup_progress_dialog.hpp"

#include <algorithm>
#include <limits>

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

QString count(std::uint64_t n) {
    return qtext(format_count(n));
}

// The bar counts in int; a larger total is scaled, the texts keep the real numbers.
int bar_units(std::uint64_t value, std::uint64_t total) {
    // Callers must keep value at or below total; otherwise the result could leave the int range.
    constexpr std::uint64_t max_int = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (total <= max_int) return static_cast<int>(value);
    // Example: 2147483647 of 4294967294 is a ratio of 0.5 and gives 1073741823 after truncation. A
    // value equal to the total gives exactly max_int, so a finished run fills the bar.
    return static_cast<int>(static_cast<double>(value) / static_cast<double>(total) *
                            static_cast<double>(max_int));
}

}  // namespace

// total_ is at least 1 because a QProgressBar with the range 0 to 0 shows a busy indicator instead
// of a position.
CleanupProgressDialog::CleanupProgressDialog(QWidget* main_window, DialogService& dialogs,
                                             std::uint64_t total_items, std::uint64_t total_bytes)
    : QDialog(main_window), dialogs_(dialogs), total_(std::max<std::uint64_t>(1, total_items)) {
    setObjectName(QStringLiteral("cleanup_progress_dialog"));
    setWindowTitle(QStringLiteral("Clearvane cleanup in progress"));
    setMinimumSize(640, 300);
    setModal(false);
    apply_window_icon(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto* heading =
        new QLabel(QStringLiteral("Moving approved items to the ") + recycle_bin_text());
    set_style_class(heading, "dialog_heading");
    column->addWidget(heading);

    // Each call appends to the column, so the order of the calls is the order on screen. A null
    // style keeps the default look, and resizeEvent() later replaces the starting width limit.
    auto wrapped = [&](const QString& text, const char* name, const char* style) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        if (style != nullptr) set_style_class(label, style);
        label->setWordWrap(true);
        label->setMaximumWidth(690);
        column->addWidget(label);
        return label;
    };
    status_label_ = wrapped(QStringLiteral("Preparing cleanup for ") + count(total_items) +
                                QStringLiteral(" approved top-level item(s), ") +
                                qtext(format_bytes_unsigned(total_bytes)) +
                                QStringLiteral(" total. Large folders or many items can take a "
                                               "while."),
                            "progress_status", nullptr);
    detail_label_ = wrapped(QStringLiteral("Waiting for the first approved item..."),
                            "progress_detail", "muted");
    bar_ = new QProgressBar();
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setAccessibleName(QStringLiteral("Cleanup progress"));
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(560);
    bar_->setRange(0, bar_units(total_, total_));
    bar_->setValue(0);
    column->addWidget(bar_);
    count_label_ =
        new QLabel(QStringLiteral("0 of ") + count(total_) + QStringLiteral(" item(s) processed"));
    count_label_->setObjectName(QStringLiteral("progress_count"));
    set_style_class(count_label_, "muted");
    column->addWidget(count_label_);
    // Batched requests exist only for the Windows shell.
    note_label_ = wrapped(
        is_windows()
            ? QStringLiteral("Keep Clearvane open while cleanup is in progress. For larger "
                             "cleanups, Clearvane may use safe batched Recycle Bin requests after "
                             "every target is revalidated. A summary will appear when cleanup "
                             "finishes.")
            : QStringLiteral("Keep Clearvane open while cleanup is in progress. Every target is "
                             "revalidated just before it moves to the Trash. A summary will appear "
                             "when cleanup finishes."),
        "progress_note", "muted");
    column->addStretch(1);

    // Comes after the labels are made, because resizeEvent() adjusts three of them.
    resize(760, 340);
    // Shown a moment later, so that a run that ends at once does not flash a window.
    QPointer<CleanupProgressDialog> self(this);
    // Passing this as the context drops the call if the dialog is destroyed first. finished_
    // covers the other case, a run that ended within the 100 ms while the dialog still exists.
    QTimer::singleShot(100, this, [self, main_window] {
        if (self && !self->finished_) center_window_on_parent(self, main_window, 760, 340, true);
    });
}

void CleanupProgressDialog::update_progress(std::int64_t current, std::int64_t total,
                                            const QString& path_text, const QString& stage) {
    // A total of zero or less falls back to the number of items given at construction.
    const std::uint64_t shown_total =
        total > 0 ? static_cast<std::uint64_t>(total) : std::max<std::uint64_t>(1, total_);
    // The sign is tested before the cast, since -1 as an unsigned number would be huge and show a
    // full bar. With a total of 10, a current of -1 becomes 0 and 12 becomes 10.
    const std::uint64_t shown_current =
        current <= 0 ? 0
                     : std::min<std::uint64_t>(static_cast<std::uint64_t>(current), shown_total);
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range, and the total may differ from the previous step.
    bar_->setRange(0, bar_units(shown_total, shown_total));
    bar_->setValue(bar_units(shown_current, shown_total));
    count_label_->setText(count(shown_current) + QStringLiteral(" of ") + count(shown_total) +
                          QStringLiteral(" item(s) processed"));
    // An empty stage reads as "Moving", for example "Moving: 3 of 10 item(s)...".
    status_label_->setText((stage.isEmpty() ? QStringLiteral("Moving") : stage) +
                           QStringLiteral(": ") + count(shown_current) + QStringLiteral(" of ") +
                           count(shown_total) + QStringLiteral(" item(s)..."));
    detail_label_->setText(path_text.isEmpty()
                               ? QStringLiteral("Current item: preparing...")
                               : QStringLiteral("Current item: ") +
                                     qtext(compact_path_text(path_text.toStdString(), 150)));
}

void CleanupProgressDialog::finish() {
    // The flag must be set before close(), which sends a close event that closeEvent() would
    // otherwise refuse. It also stops a first appearance that is still pending.
    finished_ = true;
    close();
}

QString CleanupProgressDialog::status_text() const {
    return status_label_->text();
}
QString CleanupProgressDialog::detail_text() const {
    return detail_label_->text();
}
QString CleanupProgressDialog::count_text() const {
    return count_label_->text();
}
int CleanupProgressDialog::bar_value() const {
    return bar_->value();
}
int CleanupProgressDialog::bar_maximum() const {
    return bar_->maximum();
}

void CleanupProgressDialog::refuse_close() {
    dialogs_.show_info(this, QStringLiteral("Cleanup is in progress. The progress window will "
                                            "close automatically when Clearvane finishes moving "
                                            "approved items."));
}

// Escape calls reject() without a close event, so the refusal is needed here as well as in
// closeEvent().
void CleanupProgressDialog::reject() {
    if (finished_) {
        QDialog::reject();
    } else {
        refuse_close();
    }
}

void CleanupProgressDialog::closeEvent(QCloseEvent* event) {
    if (finished_) {
        // For a visible dialog the base class calls reject(), which also lets the close through
        // because finished_ is set.
        QDialog::closeEvent(event);
        return;
    }
    // A close event starts out accepted, so the window would close without this call.
    event->ignore();
    refuse_close();
}

void CleanupProgressDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Leaves 70 pixels for margins: a width of 760 gives 690, the limit set at construction, and
    // the minimum width of 640 gives 570.
    const int wrap = std::max(420, event->size().width() - 70);
    for (QLabel* label : {status_label_, detail_label_, note_label_}) label->setMaximumWidth(wrap);
}

}  // namespace clearvane::ui
