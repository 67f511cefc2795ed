/*
 * Shows the items picked for cleanup as a table of checkable rows and hands back the ones the user
 * approves. A single CleanupPreviewSession holds the rows, their checks and their validation
 * results, and the table model reads straight from it without a copy. An operation that changes
 * the checks goes to the session first and then calls refresh(), which brings the table, the
 * labels and the detail text in line. approve() stores the result before it closes the dialog,
 * while reject() puts the checks back and empties the result.
 */
#include "ui/cleanup_preview_dialog.hpp"

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "ui/detail_text.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

const QString NO_ROW_DETAIL = QStringLiteral("Select a row to see the validation note.");

}  // namespace

// The preview's rows, read from the dialog's session.
class CleanupPreviewModel : public QAbstractTableModel {
  public:
    // Keeps a reference and no copy, so the session must exist whenever a view asks this model for
    // data.
    CleanupPreviewModel(const CleanupPreviewSession& session, QObject* parent)
        : QAbstractTableModel(parent), session_(session) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The table is flat: a valid parent is a cell, and cells have no children, so both counts
        // are 0 for it.
        return parent.isValid() ? 0 : static_cast<int>(session_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : CleanupPreviewDialog::column_count;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // An invalid index has row -1, so this test must come before the cast to an unsigned row
        // and the unchecked rows()[row].
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto row = static_cast<std::size_t>(index.row());
        const CleanupItem& item = session_.rows()[row].item;
        const int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
                switch (column) {
                    case CleanupPreviewDialog::use:
                        // The mark is ordinary text and not a Qt::CheckStateRole, so a check
                        // changes through toggle_row() and not through setData().
                        return check_glyph(item.selected);
                    case CleanupPreviewDialog::safety:
                        return qtext(session_.safety_text(row));
                    case CleanupPreviewDialog::risk:
                        return qtext(risk_text(item.risk));
                    case CleanupPreviewDialog::category:
                        return qtext(item.category);
                    case CleanupPreviewDialog::size:
                        return qtext(item.size_text());
                    case CleanupPreviewDialog::files:
                        return qtext(format_count(item.file_count));
                    case CleanupPreviewDialog::path:
                        return qtext(item.path);
                    default:
                        return {};
                }
            case Qt::FontRole:
                if (column != CleanupPreviewDialog::use) return {};
                return check_glyph_font();
            case Qt::TextAlignmentRole:
                if (column == CleanupPreviewDialog::category ||
                    column == CleanupPreviewDialog::path)
                    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
                if (column == CleanupPreviewDialog::size || column == CleanupPreviewDialog::files)
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                return QVariant::fromValue(Qt::AlignCenter);
            case Qt::ForegroundRole:
                // The test ignores the column, so the risk colours the text of the whole row. A
                // risk that is neither low nor high gets the warning colour.
                if (item.risk == LOW_RISK) return QBrush(QColor(THEME_SUCCESS));
                if (item.risk == HIGH_RISK) return QBrush(QColor(THEME_DANGER));
                return QBrush(QColor(THEME_WARNING));
            case Qt::ToolTipRole:
                if (column == CleanupPreviewDialog::path) return qtext(item.path);
                // The note belongs to the safety cell of a row that failed validation; an empty
                // QVariant means no tooltip.
                return column == CleanupPreviewDialog::safety && !session_.rows()[row].valid
                           ? QVariant(qtext(session_.rows()[row].note))
                           : QVariant();
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The section number indexes this list directly, so its order must match the Column enum.
        static const QStringList headings = {QStringLiteral("Use"),  QStringLiteral("Safety"),
                                             QStringLiteral("Risk"), QStringLiteral("Category"),
                                             QStringLiteral("Size"), QStringLiteral("Files"),
                                             QStringLiteral("Path")};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section >= 0 && section < headings.size() ? QVariant(headings[section]) : QVariant();
    }

    void rows_changed() {
        // Without rows there is no valid index to report. The signal announces new contents only,
        // which fits while the session keeps the same rows; adding or removing rows would need a
        // model reset or the begin and end calls.
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        }
    }

  private:
    const CleanupPreviewSession& session_;
};

// The session takes over the items before the body runs, because the model and the first refresh()
// read from it.
CleanupPreviewDialog::CleanupPreviewDialog(QWidget* main_window, DialogService& dialogs,
                                           std::vector<CleanupItem> selected_items,
                                           std::optional<std::filesystem::path> scan_root)
    : QDialog(main_window),
      dialogs_(dialogs),
      session_(std::move(selected_items), std::move(scan_root)) {
    setObjectName(QStringLiteral("cleanup_preview_dialog"));
    setWindowTitle(QStringLiteral("Clearvane Cleanup Preview"));
    setMinimumSize(860, 540);
    setModal(true);
    apply_window_icon(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);

    QString intro = QStringLiteral(
                        "Nothing has changed yet. Review the validated list below, uncheck "
                        "anything you want to keep, then approve the %1 move.")
                        .arg(recycle_bin_text());
    // Only the Windows shell asks about items it cannot recycle.
    if (is_windows()) {
        intro += QStringLiteral(
            " If Windows warns that an item cannot be recycled, choosing No "
            "or Cancel skips that item.");
    }
    column->addWidget(dialog_header_band(QStringLiteral("Final dry-run preview"), intro, 980));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);
    summary_label_ = new QLabel();
    summary_label_->setObjectName(QStringLiteral("preview_summary"));
    set_style_class(summary_label_, "preview_summary");
    body->addWidget(summary_label_);
    // What the approved rows give back on disk, which the sizes above need not say.
    frees_label_ = new QLabel();
    frees_label_->setObjectName(QStringLiteral("preview_frees"));
    set_style_class(frees_label_, "muted");
    frees_label_->setWordWrap(true);
    body->addWidget(frees_label_);

    // The dialog is the parent because setModel() does not make the view own its model.
    model_ = new CleanupPreviewModel(session_, this);
    table_ = new QTableView();
    table_->setObjectName(QStringLiteral("preview_table"));
    table_->setAccessibleName(QStringLiteral("Items to move to the ") + recycle_bin_text());
    table_->setModel(model_);
    configure_item_table(table_);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The path takes whatever width is left, shortened in the middle; the full text is in its
    // tooltip and in the detail frame, so no row needs sideways scrolling at 1080 px.
    const int widths[column_count] = {70, 110, 120, 210, 105, 90, 340};
    // Widths and resize modes can be set only after setModel(), since a header without a model has
    // no sections. The values follow the Column order; the 340 for the path gives way to the
    // stretch mode set next.
    for (int c = 0; c < column_count; ++c) table_->setColumnWidth(c, widths[c]);
    table_->horizontalHeader()->setSectionResizeMode(path, QHeaderView::Stretch);
    bind_row_marking(table_, use, [this](int row) { toggle_row(row); });
    // setModel() creates the selection model, so this connection must follow it. A later
    // setModel() would bring a new selection model without the connection.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_detail(); });
    body->addWidget(table_, 1);

    auto* detail_frame = new QGroupBox(QStringLiteral("Dry-run detail"));
    detail_frame->setObjectName(QStringLiteral("preview_detail_frame"));
    auto* detail_layout = new QVBoxLayout(detail_frame);
    detail_layout->setContentsMargins(10, 8, 10, 8);
    // Four lines; a long path wraps onto more, and past seven lines the detail scrolls.
    detail_label_ = new DetailText(NO_ROW_DETAIL, 4, 7);
    detail_label_->setObjectName(QStringLiteral("preview_detail"));
    detail_label_->setAccessibleName(QStringLiteral("Dry-run detail"));
    detail_layout->addWidget(detail_label_);
    body->addWidget(detail_frame);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Captures the local button layout by reference, so the helper is usable only inside this
    // constructor. It returns the button so that the last one can be styled.
    auto add = [&](const QString& text, const char* name, auto slot) {
        return add_dialog_button(buttons, this, text, name, std::move(slot));
    };
    add(QStringLiteral("Select all valid"), "preview_select_valid_button",
        [this] { select_all_valid(); });
    add(QStringLiteral("Deselect all preview"), "preview_deselect_button",
        [this] { deselect_all(); });
    add(QStringLiteral("Cancel"), "preview_cancel_button", [this] { reject(); });
    QPushButton* move = add(QStringLiteral("Move approved items to ") + recycle_bin_text(),
                            "preview_approve_button", [this] { approve(); });
    set_style_class(move, "danger");
    body->addLayout(buttons);
    column->addLayout(body, 1);

    // Fills the labels for the first time. It must wait until the model, the table and all three
    // text widgets exist, because it uses each of them.
    refresh();
    center_window_on_parent(this, main_window, 1080, 700);
    table_->setFocus(Qt::OtherFocusReason);
}

void CleanupPreviewDialog::toggle_row(int row) {
    // Rows outside the session are ignored: with three rows, -1 and 3 return here and 2 goes on.
    if (row < 0 || static_cast<std::size_t>(row) >= session_.size()) return;
    const std::string warning = session_.toggle(static_cast<std::size_t>(row));
    // The early return skips refresh(), which relies on toggle() leaving the checks as they were
    // when it returns a warning.
    if (!warning.empty()) {
        dialogs_.show_warning(this, qtext(warning));
        return;
    }
    refresh();
}

void CleanupPreviewDialog::select_all_valid() {
    session_.select_all_valid();
    refresh();
}

void CleanupPreviewDialog::deselect_all() {
    session_.deselect_all();
    refresh();
}

void CleanupPreviewDialog::approve() {
    std::vector<CleanupItem> approved = session_.approved_items();
    if (approved.empty()) {
        dialogs_.show_info(this, QStringLiteral("No valid checked items are selected."));
        return;
    }
    const std::string warning = recycle_bin_size_warning_for_items(approved);
    // Answering no leaves the dialog open with its checks untouched and nothing stored, so the
    // user can uncheck items and try again.
    if (!warning.empty() && !dialogs_.ask_yes_no(this, qtext(warning))) return;
    // The result and the flag are set before accept(), because accept() emits its signals and ends
    // a running exec(), after which a caller may read both.
    result_items_ = std::move(approved);
    confirmed_ = true;
    accept();
}

void CleanupPreviewDialog::reject() {
    // The checks go back before the base class closes the dialog, so code that reacts to the
    // rejected signal already sees the session as it was at opening.
    session_.restore_selection();
    confirmed_ = false;
    result_items_.clear();
    // Keeps summary_text(), frees_text() and detail_text() in step with the restored checks, since
    // they can still be read after closing.
    refresh();
    QDialog::reject();
}

// Reads the label and not the session, so the answer is as current as the last refresh().
QString CleanupPreviewDialog::summary_text() const {
    return summary_label_->text();
}

QString CleanupPreviewDialog::frees_text() const {
    return frees_label_->text();
}

QString CleanupPreviewDialog::detail_text() const {
    return detail_label_->text();
}

// Must run after each change to the checks, because neither the model nor the labels watch the
// session.
void CleanupPreviewDialog::refresh() {
    model_->rows_changed();
    summary_label_->setText(qtext(session_.summary_text()));
    const QString frees = qtext(session_.frees_text());
    frees_label_->setText(frees);
    // A hidden label takes no room in the layout, so an empty text leaves no gap above the table.
    frees_label_->setVisible(!frees.isEmpty());
    update_detail();
}

void CleanupPreviewDialog::update_detail() {
    // selectedRows() returns only fully selected rows, and the first one is described if there are
    // several. Its row number serves as the session index because no sorting or filtering model
    // sits between the table and the session.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        detail_label_->set_text(NO_ROW_DETAIL);
        return;
    }
    detail_label_->set_text(
        qtext(session_.detail_text(static_cast<std::size_t>(rows.first().row()))));
}

}  // namespace clearvane::ui
