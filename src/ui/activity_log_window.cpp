/*
 * Builds the window that lists the logged events in a table above a read-only box with the
 * selected event's text, and answers its buttons. The model supplies the rows and the detail text,
 * and the window keeps only the selection and passes its row number back to the model. A changed
 * selection and a model reset both lead to show_detail, which fills the box and then tells
 * listeners the row. Opening the window, Refresh and a completed clear share load, so the signal
 * connections have to stand before the first load.
 */
#include "ui/activity_log_window.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "storage/activity_log.hpp"
#include "ui/activity_log_model.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"

namespace clearvane::ui {

namespace {

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 620;
constexpr int TABLE_ROWS = 14;
constexpr int DETAIL_LINES = 8;

// A summary that does not fit is cut where it matters least. Run summaries ("Moved 3 item(s),
// skipped 0, blocked 0, failed 1, reclaimed ...") keep their start, so every count stays in
// view; an item's summary ends with its path and keeps both ends of it.
class SummaryDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The option arrives with the table's middle cut. The kind is read from the event cell of the
    // same row, so the choice follows the row being painted and needs no state here.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString kind =
            index.siblingAtColumn(static_cast<int>(ActivityLogModel::Column::event))
                .data()
                .toString();
        // For example, "support_bundle_exported" does not end in "_item" and is cut at the right,
        // as is a row whose kind is empty; a kind with that ending keeps the middle cut.
        if (!kind.endsWith(QStringLiteral("_item"))) option->textElideMode = Qt::ElideRight;
    }
};

}  // namespace

// The Qt::Window flag makes this a top-level window although it has a parent, and the parent still
// deletes it if it is open at that time. The dialog service is held by reference and must outlive
// the window.
ActivityLogWindow::ActivityLogWindow(QWidget* main_window, DialogService& dialogs,
                                     std::function<void()> open_logs_folder)
    : QWidget(main_window, Qt::Window),
      dialogs_(dialogs),
      open_logs_folder_(std::move(open_logs_folder)) {
    // Closing destroys the window together with its model and table, so a plain pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("activity_log_window"));
    setWindowTitle(QStringLiteral("Clearvane Activity Log"));
    setMinimumSize(760, 500);
    apply_window_icon(this);

    auto* column = new QVBoxLayout(this);
    // No margin at the top and sides, so that the header band reaches the window's edges; the body
    // below brings its own 16 px at the sides.
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(10);
    column->addWidget(dialog_header_band(
        QStringLiteral("Activity Log"),
        QStringLiteral("A readable record of scans, cleanup previews, completed cleanups, "
                       "changed paths, and blocked items."),
        900));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);

    model_ = new ActivityLogModel(this);
    // Created without a parent, like the other widgets in the body; they get this window as parent
    // when the body joins the outer layout further down.
    table_ = new QTableView();
    table_->setObjectName(QStringLiteral("activity_table"));
    table_->setAccessibleName(QStringLiteral("Activity log events"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A bar that is always there keeps the width of the stretched summary column the same while
    // older rows are still being added.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    // Fixed row heights keep a history of any length cheap to lay out and scroll.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a font 17 px high, each row is 25 px.
    const int row_height = table_->fontMetrics().height() + 8;
    table_->verticalHeader()->setDefaultSectionSize(row_height);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // 190 and 150 px hold a timestamp and the longest event name in the usual desktop fonts;
    // wider fonts get what the texts need instead of clipped times.
    const QFontMetrics metrics = table_->fontMetrics();
    // If the sample time measures 200 px, the column becomes 216 px; at 150 px the sum is 166 and
    // the minimum of 190 wins.
    header->resizeSection(
        static_cast<int>(ActivityLogModel::Column::time),
        std::max(190, metrics.horizontalAdvance(QStringLiteral("0000-00-00T00:00:00+00:00")) + 16));
    header->resizeSection(
        static_cast<int>(ActivityLogModel::Column::event),
        std::max(150, metrics.horizontalAdvance(QStringLiteral("support_bundle_exported")) + 16));
    header->setSectionResizeMode(static_cast<int>(ActivityLogModel::Column::summary),
                                 QHeaderView::Stretch);
    header->setHighlightSections(false);
    // The view does not take ownership of a delegate, so the table is given as its parent and
    // deletes it.
    table_->setItemDelegateForColumn(static_cast<int>(ActivityLogModel::Column::summary),
                                     new SummaryDelegate(table_));
    // Room for the header and half of TABLE_ROWS: rows of 25 px give 25 * 14 / 2 = 175 px, which
    // is seven rows. Multiplying first keeps an odd row height from being rounded down before it
    // is scaled.
    table_->setMinimumHeight(header->sizeHint().height() + row_height * TABLE_ROWS / 2);
    body->addWidget(table_, 1);

    auto* detail_frame = new QGroupBox(QStringLiteral("Selected event detail"));
    detail_frame->setObjectName(QStringLiteral("activity_detail_frame"));
    auto* detail_layout = new QVBoxLayout(detail_frame);
    detail_layout->setContentsMargins(10, 8, 10, 10);
    detail_ = new QPlainTextEdit();
    detail_->setObjectName(QStringLiteral("activity_detail"));
    detail_->setAccessibleName(QStringLiteral("Selected event detail"));
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_->setTabChangesFocus(true);
    set_style_class(detail_, "text_box");
    // Eight lines plus 14 px: a line spacing of 17 gives 150 px. The height is fixed, so extra
    // window height goes to the table.
    detail_->setFixedHeight(detail_->fontMetrics().lineSpacing() * DETAIL_LINES + 14);
    detail_layout->addWidget(detail_);
    event_actions_ = new QHBoxLayout();
    event_actions_->setObjectName(QStringLiteral("activity_event_actions"));
    event_actions_->setSpacing(8);
    // The stretch comes first, so buttons appended later gather at the right edge.
    event_actions_->addStretch(1);
    detail_layout->addLayout(event_actions_);
    body->addWidget(detail_frame);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    add_dialog_button(buttons, this, QStringLiteral("Refresh"), "activity_refresh_button",
                      [this] { load(); });
    add_dialog_button(buttons, this, QStringLiteral("Open log folder"),
                      "activity_open_folder_button", [this] {
                          // Calling an empty std::function throws, so without a callback the
                          // button does nothing.
                          if (open_logs_folder_) open_logs_folder_();
                      });
    QPushButton* clear_button =
        add_dialog_button(buttons, this, QStringLiteral("Clear Activity Log"),
                          "activity_clear_button", [this] { clear(); });
    set_style_class(clear_button, "danger");
    QPushButton* close_button = add_dialog_button(buttons, this, QStringLiteral("Close"),
                                                  "activity_close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    body->addLayout(buttons);
    column->addLayout(body, 1);

    // This must come after setModel, which gives the view a new selection model; a connection to
    // an earlier one would never report a selection in this table.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { show_detail(); });
    // A reset drops the selection without a selectionChanged signal, so the box would keep the
    // text of an event that is no longer selected.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { show_detail(); });

    load();
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT, true);
    activateWindow();
    table_->setFocus(Qt::OtherFocusReason);
}

void ActivityLogWindow::load() {
    model_->load();
}

// Single selection of whole rows means that there is at most one row here; -1 stands for none.
int ActivityLogWindow::selected_row() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The text is set before the signal goes out, so a listener that calls detail_text sees the new
// event. Row -1 is passed on as it is, both to the model and to the listeners.
void ActivityLogWindow::show_detail() {
    const int row = selected_row();
    detail_->setPlainText(model_->detail_text(row));
    emit selected_event_changed(row);
}

QString ActivityLogWindow::detail_text() const {
    return detail_->toPlainText();
}

// Asks, deletes the file, then reloads. A "no" or a failed deletion returns before the reload, so
// the table and the detail box stay as they were.
void ActivityLogWindow::clear() {
    if (!dialogs_.ask_yes_no(
            this, QStringLiteral("Clear the Activity Log?\n\nThis deletes the in-app activity "
                                 "history file only. Cleanup manifests, crash logs, files in the "
                                 "%1, and workspace files are not deleted.")
                      .arg(recycle_bin_text()))) {
        return;
    }
    try {
        clear_activity_log_file();
    } catch (const std::exception& error) {
        dialogs_.show_error(this, QString::fromStdString(error.what()));
        return;
    }
    load();
    // This has to follow load, because the model reset there runs show_detail, which would
    // overwrite the message.
    detail_->setPlainText(QStringLiteral("Activity log cleared. Cleanup manifests were not deleted."));
}

}  // namespace clearvane::ui
