/*
 * Builds the summary window of a finished cleanup from the counts and manifest paths it is given,
 * and passes its buttons on to callbacks. The texts are fixed when the window is built, except for
 * the line on freed space, which starts hidden and is filled by set_freed_text. Both the first
 * size and any later growth come from fitting_height, which measures the layout, so it has to run
 * after the texts are in place.
 */
#include "ui/cleanup_complete_dialog.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"

namespace clearvane::ui {

namespace {

QString count(std::uint64_t n) {
    return QString::fromStdString(format_count(n));
}

}  // namespace

// The callbacks are moved into actions_, and the slots below read that member when clicked; the
// parameter itself is moved from and must not be used in the body.
CleanupCompleteDialog::CleanupCompleteDialog(QWidget* main_window,
                                             const CleanupCompleteCounts& counts,
                                             const QString& json_manifest,
                                             const QString& csv_manifest,
                                             CleanupCompleteActions actions)
    : QDialog(main_window), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("cleanup_complete_dialog"));
    setWindowTitle(QStringLiteral("Cleanup complete"));
    setModal(false);
    // The window is gone once closed, so whoever delivers the freed text later must first make
    // sure that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    apply_window_icon(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(12);

    column->addWidget(dialog_header_band(
        QStringLiteral("Cleanup complete"),
        QStringLiteral("Clearvane requested %1 moves for approved items and logged the results.")
            .arg(recycle_bin_text()),
        720));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(12);
    summary_label_ = new QLabel(
        QStringLiteral("Moved ") + count(counts.moved) +
        QStringLiteral(" item(s) to the Recycle Bin/Trash.\nReclaimable amount moved: ") +
        QString::fromStdString(format_bytes_unsigned(counts.bytes_moved)) +
        QStringLiteral(".\nSkipped by Windows/user: ") + count(counts.skipped) +
        QStringLiteral(".\nBlocked by Clearvane safety checks: ") + count(counts.blocked) +
        QStringLiteral(".\nFailed with no confirmed change: ") + count(counts.failed) +
        QStringLiteral("."));
    summary_label_->setObjectName(QStringLiteral("complete_summary"));
    set_style_class(summary_label_, "complete_summary");
    // Lets the user select the figures with the mouse and copy them.
    summary_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(summary_label_);

    // The sizes above are the files' sizes; this is what the disk gets back.
    freed_label_ = new QLabel();
    freed_label_->setObjectName(QStringLiteral("complete_freed"));
    freed_label_->setWordWrap(true);
    freed_label_->setMaximumWidth(720);
    freed_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden label takes no room in the layout, so the first height is measured without this
    // line.
    freed_label_->setVisible(false);
    body->addWidget(freed_label_);

    QString manifests = QStringLiteral(
        "Items remain restorable through the operating system Recycle Bin/Trash until that "
        "location is emptied.");
    // Each path gets its own line only if it is set; with both empty, just the sentence on
    // restoring remains.
    if (!json_manifest.isEmpty()) manifests += QStringLiteral("\nJSON manifest: ") + json_manifest;
    if (!csv_manifest.isEmpty()) manifests += QStringLiteral("\nCSV manifest: ") + csv_manifest;
    manifest_label_ = new QLabel(manifests);
    manifest_label_->setObjectName(QStringLiteral("complete_manifests"));
    set_style_class(manifest_label_, "muted");
    // Wrapping makes the label's height depend on its width, which is why fitting_height asks the
    // layout for a height at a given width.
    manifest_label_->setWordWrap(true);
    manifest_label_->setMaximumWidth(720);
    manifest_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(manifest_label_);

    auto* hint = new QLabel(
        QStringLiteral("You can rescan the workspace while this summary remains open, then still "
                       "open the %1, manifests, or Activity Log from this window.")
            .arg(recycle_bin_text()));
    set_style_class(hint, "muted");
    hint->setWordWrap(true);
    hint->setMaximumWidth(720);
    body->addWidget(hint);
    body->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Captures by reference, so it may be used only while the constructor runs; the slots handed
    // to it are kept by the buttons and must not capture locals by reference.
    auto add = [&](const QString& text, const char* name, auto slot) {
        return add_dialog_button(buttons, this, text, name, std::move(slot));
    };
    // An empty callback is skipped here, since calling it would throw. It captures nothing, so
    // each slot can hold its own copy.
    auto call = [](const std::function<void()>& action) {
        if (action) action();
    };
    add(QStringLiteral("Open ") + recycle_bin_text(), "complete_recycle_button",
        [this, call] { call(actions_.open_recycle_bin); });
    add(QStringLiteral("Open manifests"), "complete_manifests_button",
        [this, call] { call(actions_.open_manifests); });
    add(QStringLiteral("Activity Log"), "complete_activity_button",
        [this, call] { call(actions_.open_activity_log); });
    add(QStringLiteral("Rescan workspace"), "complete_rescan_button",
        [this] { rescan_workspace(); });
    // The button stays visible but disabled otherwise: three moved items with only a CSV path
    // leave it off, and so does a JSON manifest with nothing moved.
    QPushButton* restore_button = add(QStringLiteral("Restore items..."), "complete_restore_button",
                                      [this, call] { call(actions_.open_restore); });
    // Only a run that moved something and left its manifest can be put back.
    restore_button->setEnabled(counts.moved > 0 && !json_manifest.isEmpty());
    QPushButton* close_button =
        add(QStringLiteral("Close"), "complete_close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    body->addLayout(buttons);
    column->addLayout(body, 1);

    // As tall as the summary needs (at most 520 px), so no empty band opens between the texts
    // and the buttons; a user who makes it taller gets the room below the texts.
    const int height = fitting_height(820);
    // The minimum must not exceed the fitted height, or the window would open taller than its
    // texts need. A need of 430 px gives 430 for both; a need of 600 opens at 520 with a minimum
    // of 460.
    setMinimumSize(680, std::min(460, height));
    center_window_on_parent(this, main_window, 820, height, true);
    close_button->setFocus(Qt::OtherFocusReason);
}

// Wrapped labels need more height in a narrower window, so the layout is asked for the given
// width; the size hint serves only when no item in the layout depends on width. A need of 480 is
// returned as it is, 560 becomes 520.
int CleanupCompleteDialog::fitting_height(int width) const {
    const int needed =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    return std::min(520, needed);
}

QString CleanupCompleteDialog::summary_text() const {
    return summary_label_->text();
}

// Can be called again: a new text replaces the old one, and an empty text hides the line but
// leaves the window at its height.
void CleanupCompleteDialog::set_freed_text(const QString& text) {
    freed_label_->setText(text);
    freed_label_->setVisible(!text.isEmpty());
    // The line arrives after the window was sized: grow so that no line above the buttons is
    // cut off.
    layout()->invalidate();
    // Measured at the present width, not at the initial 820, because the user may have resized the
    // window in the meantime.
    const int height = fitting_height(width());
    // Grows only: a window 430 px high that needs 455 becomes 455, while one the user pulled to
    // 700 keeps its height.
    if (height > this->height()) resize(width(), height);
}

QString CleanupCompleteDialog::freed_text() const {
    return freed_label_->text();
}

QString CleanupCompleteDialog::manifest_text() const {
    return manifest_label_->text();
}

// Raising waits until the callback has returned, and also happens when no callback is set.
void CleanupCompleteDialog::rescan_workspace() {
    if (actions_.rescan_workspace) actions_.rescan_workspace();
    // The scan's own questions and messages come first; then this summary goes back on top.
    raise();
    activateWindow();
}

}  // namespace clearvane::ui
