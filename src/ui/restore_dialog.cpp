/*
 * Shows the items of one cleanup run, lets the user tick the ones to put back and hands their
 * paths to the restore controller. Choosing a run asks the controller for a plan, builds a new
 * session from it and resets the table model, which reads the session by reference. Ticking
 * changes the session first; the model's dataChanged signal then redraws the header, the plan and
 * the restore button. While a restore started here runs, a flag blocks closing and lets the
 * controller's signals through; the finish looks the items up again, then writes the summary.
 */
#include "ui/restore_dialog.hpp"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "ui/detail_text.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

QString bin_name() {
    return qtext(recycle_bin_name());
}

// Gives "" for a key that is absent or whose value is not a string, so a record with the number
// 1024 under "size" shows an empty cell instead of throwing.
std::string record_text(const nlohmann::ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// A view onto the dialog's session that holds no rows of its own. Whoever changes the session must
// tell the model: reset() after the session is replaced, rows_changed() after ticks change.
// Without that the table goes on showing the old state.
class RestoreModel : public QAbstractTableModel {
  public:
    RestoreModel(RestoreSession& session, QObject* parent)
        : QAbstractTableModel(parent), session_(session) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent means a cell is asked for its children; a flat table has none, so the
        // answer is 0.
        return parent.isValid() ? 0 : static_cast<int>(session_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : RestoreDialog::column_count;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // Only the validity of the index is tested, not its range, so the view must not keep
        // indexes from a longer, earlier session. The reset after each replacement sees to that.
        const auto& row = session_.rows()[static_cast<std::size_t>(index.row())];
        const RestoreCandidate& c = row.candidate;
        const int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
                switch (column) {
                    case RestoreDialog::use:
                        // The same check glyphs as the results table and the preview.
                        if (!c.restorable()) return QStringLiteral("—");
                        return check_glyph(row.checked);
                    case RestoreDialog::state:
                        return qtext(restore_state_text(c.state));
                    case RestoreDialog::size:
                        return qtext(record_text(c.record, "size"));
                    case RestoreDialog::category:
                        return qtext(record_text(c.record, "category"));
                    case RestoreDialog::path:
                        return qtext(c.path);
                    default:
                        return {};
                }
            case Qt::ForegroundRole:
                if (column != RestoreDialog::state) return {};
                if (c.state == RestoreState::in_trash) return QBrush(QColor(THEME_SUCCESS));
                if (c.state == RestoreState::blocked) return QBrush(QColor(THEME_DANGER));
                // States other than in_trash and blocked share the muted colour, so a new
                // RestoreState value gets it too until it is given a case here.
                return QBrush(QColor(THEME_MUTED));
            case Qt::FontRole:
                // The glyph font goes only to cells that show a check glyph; the dash of an item
                // that cannot be restored keeps the table's font.
                if (column != RestoreDialog::use || !c.restorable()) return {};
                return check_glyph_font();
            case Qt::TextAlignmentRole:
                if (column == RestoreDialog::size)
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                if (column == RestoreDialog::use) return QVariant::fromValue(Qt::AlignCenter);
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::ToolTipRole:
                // The path column can be too narrow for its text, so its tooltip repeats the full
                // path. The other columns explain the state instead.
                if (column == RestoreDialog::path) return qtext(c.path);
                return qtext(c.state_note);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The headings are looked up by section number, so their order must match
        // RestoreDialog::Column, and a new column needs an entry in both.
        static const QStringList headings = {QStringLiteral("Restore"), QStringLiteral("State"),
                                             QStringLiteral("Size"), QStringLiteral("Category"),
                                             QStringLiteral("Original path")};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section >= 0 && section < headings.size() ? QVariant(headings[section]) : QVariant();
    }

    // The session has already been replaced when this is called, so nothing happens between the
    // two calls. The pair makes attached views drop their indexes and selection and read the row
    // count again.
    void reset() {
        beginResetModel();
        endResetModel();
    }

    void rows_changed() {
        // An empty table has no last row to name, so no signal is sent. Otherwise the whole table
        // is reported, because one call may have changed many ticks. The dialog's render() also
        // hangs on this signal.
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

  private:
    // Refers to the dialog's session_ member. The dialog assigns new sessions into that same
    // object, so the reference stays valid across runs.
    RestoreSession& session_;
};

RestoreDialog::RestoreDialog(QWidget* parent, DialogService& dialogs,
                             std::vector<CleanupRunInfo> runs, std::size_t selected,
                             RestoreWindowActions actions, RestoreController& controller)
    : QDialog(parent),
      dialogs_(dialogs),
      runs_(std::move(runs)),
      actions_(std::move(actions)),
      controller_(controller) {
    setObjectName(QStringLiteral("restore_dialog"));
    setWindowTitle(QStringLiteral("Clearvane Restore"));
    setMinimumSize(860, 560);
    setModal(false);
    // Closing deletes the window, so a pointer kept elsewhere must not be used after that without
    // a check.
    setAttribute(Qt::WA_DeleteOnClose);
    apply_window_icon(this);
    // Several restore windows may be open; only the one that started the restore follows it.
    connect(&controller_, &RestoreController::finished, this,
            [this](const RestoreFinishSummary& summary) {
                if (restoring_) on_finished(summary);
            });
    connect(&controller_, &RestoreController::progress, this,
            [this](quint64 current, quint64 total, const QString& path) {
                // Progress reaches each open restore window; those that did not start the restore
                // must leave their result text alone.
                if (!restoring_) return;
                result_label_->setText(QStringLiteral("Restoring ") + qtext(format_count(current)) +
                                       QStringLiteral(" of ") + qtext(format_count(total)) +
                                       QStringLiteral(": ") + path);
            });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    QWidget* header = dialog_header_band(QStringLiteral("Restore a cleanup run"), QString(), 980);
    // The label is found by object name, so the name must stay the same as in dialog_header_band.
    // The band is created with empty text, and render() fills it in.
    header_label_ = header->findChild<QLabel*>(QStringLiteral("header_text"));
    column->addWidget(header);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);

    auto* run_row = new QHBoxLayout();
    auto* run_caption = new QLabel(QStringLiteral("Cleanup &run:"));
    run_combo_ = new QComboBox();
    run_combo_->setObjectName(QStringLiteral("restore_run_combo"));
    run_combo_->setAccessibleName(QStringLiteral("Cleanup run"));
    run_caption->setBuddy(run_combo_);
    // Entries are added in the order of runs_, so a combo index is also an index into runs_.
    // select_run and refresh_states rely on this.
    for (const auto& run : runs_) run_combo_->addItem(qtext(cleanup_run_label(run)));
    run_row->addWidget(run_caption);
    run_row->addWidget(run_combo_, 1);
    body->addLayout(run_row);

    run_label_ = new QLabel();
    run_label_->setObjectName(QStringLiteral("restore_run_details"));
    set_style_class(run_label_, "muted");
    run_label_->setWordWrap(true);
    run_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(run_label_);

    model_ = new RestoreModel(session_, this);
    table_ = new QTableView();
    table_->setObjectName(QStringLiteral("restore_table"));
    table_->setAccessibleName(QStringLiteral("Items of the cleanup run"));
    table_->setModel(model_);
    configure_item_table(table_);
    const int widths[column_count] = {80, 120, 100, 220, 360};
    for (int c = 0; c < column_count; ++c) table_->setColumnWidth(c, widths[c]);
    // The path column takes the width left over by the others, so its 360 above does not fix its
    // final size.
    table_->horizontalHeader()->setSectionResizeMode(path, QHeaderView::Stretch);
    bind_row_marking(table_, use, [this](int row) { toggle_row(row); });
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_detail(); });
    // A change of ticks redraws the labels and the restore button through this signal, so the tick
    // methods need not call render() themselves.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { render(); });
    body->addWidget(table_, 1);

    auto* detail_frame = new QGroupBox(QStringLiteral("Item detail"));
    auto* detail_layout = new QVBoxLayout(detail_frame);
    detail_layout->setContentsMargins(10, 8, 10, 8);
    detail_label_ =
        new DetailText(QStringLiteral("Select an item to see why it has its state."), 3, 6);
    detail_label_->setObjectName(QStringLiteral("restore_detail"));
    detail_label_->setAccessibleName(QStringLiteral("Item detail"));
    detail_layout->addWidget(detail_label_);
    body->addWidget(detail_frame);

    plan_label_ = new QLabel();
    plan_label_->setObjectName(QStringLiteral("restore_plan"));
    set_style_class(plan_label_, "preview_summary");
    plan_label_->setWordWrap(true);
    body->addWidget(plan_label_);

    result_label_ = new QLabel();
    result_label_->setObjectName(QStringLiteral("restore_result"));
    result_label_->setWordWrap(true);
    result_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_label_->setVisible(false);
    body->addWidget(result_label_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto add = [&](const QString& text, const char* name, auto slot) {
        return add_dialog_button(buttons, this, text, name, std::move(slot));
    };
    add(QStringLiteral("Open manifests"), "restore_manifests_button", [this] {
        // Calling an empty std::function throws, so a caller may leave this action unset and the
        // button then does nothing.
        if (actions_.open_manifests) actions_.open_manifests();
    });
    add(QStringLiteral("Check again"), "restore_refresh_button", [this] { refresh_states(); });
    buttons->addStretch(1);
    add(QStringLiteral("Select all restorable"), "restore_select_all_button",
        [this] { select_all_restorable(); });
    add(QStringLiteral("Select none"), "restore_select_none_button", [this] { deselect_all(); });
    restore_button_ = add(QStringLiteral("Restore approved items"), "restore_approve_button",
                          [this] { restore_approved(); });
    set_style_class(restore_button_, "accent");
    add(QStringLiteral("Close"), "restore_close_button", [this] { close(); });
    body->addLayout(buttons);
    column->addLayout(body, 1);

    if (!runs_.empty()) {
        // A position past the end falls back to the last run: selected 7 with 3 runs gives 2. The
        // test for an empty list above is needed, as size() - 1 would wrap around at 0.
        const int first = static_cast<int>(std::min(selected, runs_.size() - 1));
        run_combo_->setCurrentIndex(first);
        select_run(first);
    }
    // Connected after the first run is shown, so that setting the initial index does not also
    // trigger select_run through the signal.
    connect(run_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { select_run(index); });
    center_window_on_parent(this, parent, 1040, 700, true);
    table_->setFocus(Qt::OtherFocusReason);
}

QString RestoreDialog::header_text() const {
    return header_label_->text();
}

QString RestoreDialog::plan_text() const {
    return plan_label_->text();
}

QString RestoreDialog::result_text() const {
    return result_label_->text();
}

// Shows the run's facts, drops the result text of the run shown before and then looks up the
// items. An index outside the list is ignored, which covers the -1 of a combo box without a
// selection.
void RestoreDialog::select_run(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= runs_.size()) return;
    // Needed when code and not the user picks the run, because refresh_states reads the run from
    // the combo box. The change signal calls back into this method, where the index already
    // matches, so it goes no deeper.
    if (run_combo_->currentIndex() != index) run_combo_->setCurrentIndex(index);
    const CleanupRunInfo& run = runs_[static_cast<std::size_t>(index)];
    run_label_->setText(QStringLiteral("Run ") + qtext(run.run_id) +
                        QStringLiteral(" • scanned folder: ") +
                        (run.scan_root.empty() ? QStringLiteral("unknown") : qtext(run.scan_root)) +
                        QStringLiteral(" • moved ") + qtext(format_count(run.moved_count)) +
                        QStringLiteral(", skipped ") + qtext(format_count(run.skipped_count)) +
                        QStringLiteral(", blocked ") + qtext(format_count(run.blocked_count)) +
                        QStringLiteral(", failed ") + qtext(format_count(run.failed_count)) +
                        QStringLiteral("\nManifest: ") + qstring_from_path(run.manifest_json));
    result_label_->clear();
    result_label_->setVisible(false);
    refresh_states();
}

// Builds a new session for the run in the combo box. Ticks set by hand are not carried over, since
// the session is made afresh from the plan. If the plan throws, the session and the table stay as
// they were.
void RestoreDialog::refresh_states() {
    const int index = run_combo_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= runs_.size()) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<RestoreCandidate> candidates;
    try {
        candidates = controller_.plan(runs_[static_cast<std::size_t>(index)]);
    } catch (const std::exception& error) {
        // Override cursors stack, so each way out must restore exactly once. Here it comes before
        // the message, which would otherwise be shown under the wait cursor.
        QGuiApplication::restoreOverrideCursor();
        dialogs_.show_error(this, QStringLiteral("Could not read the ") + bin_name() +
                                      QStringLiteral(":\n\n") + qtext(error.what()));
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    session_ = RestoreSession(runs_[static_cast<std::size_t>(index)], std::move(candidates));
    // The session must be replaced before this, because the views read the new rows as soon as the
    // reset ends.
    model_->reset();
    // The reset cleared the selection; choosing the first row gives the detail box an item to
    // describe.
    if (session_.size() > 0) table_->selectRow(0);
    // A model reset does not send dataChanged, so the labels and the button need this direct call.
    render();
}

void RestoreDialog::toggle_row(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= session_.size()) return;
    const auto& r = session_.rows()[static_cast<std::size_t>(row)];
    // The session decides whether the tick may change. On a refusal the row is unchanged, and the
    // message gives its state and the note that explains it.
    if (!session_.set_checked(static_cast<std::size_t>(row), !r.checked)) {
        dialogs_.show_info(this, QStringLiteral("This item cannot be restored now:\n\n") +
                                     qtext(restore_state_text(r.candidate.state)) +
                                     QStringLiteral(": ") + qtext(r.candidate.state_note));
        return;
    }
    model_->rows_changed();
}

void RestoreDialog::select_all_restorable() {
    session_.select_all_restorable();
    model_->rows_changed();
}

void RestoreDialog::deselect_all() {
    session_.deselect_all();
    model_->rows_changed();
}

// Hands the ticked paths to the controller and returns; the outcome arrives later in on_finished.
// With nothing ticked, or when the controller turns the request down, the window stays as it was
// and the ticks are kept.
void RestoreDialog::restore_approved() {
    const std::vector<std::string> approved = session_.approved_paths();
    if (approved.empty()) {
        dialogs_.show_info(this, QStringLiteral("Tick at least one item that is in the ") +
                                     bin_name() + QStringLiteral(" first."));
        return;
    }
    if (!controller_.start(session_.run(), approved)) {
        dialogs_.show_info(this, QStringLiteral("Another restore is in progress. Wait for its "
                                                "summary, then restore these items."));
        return;
    }
    // Set only after the controller has accepted, since a refused start brings no finish for this
    // window and the flag would keep it from closing.
    restoring_ = true;
    restore_button_->setEnabled(false);
    // The shown run must not change during the restore, because on_finished adds the restored
    // count to the run of the current session.
    run_combo_->setEnabled(false);
    // The approved count stands here until the first progress signal replaces the text.
    result_label_->setText(QStringLiteral("Restoring ") + qtext(format_count(approved.size())) +
                           QStringLiteral(" item(s)..."));
    result_label_->setVisible(true);
}

void RestoreDialog::on_finished(const RestoreFinishSummary& summary) {
    // Cleared before refresh_states, whose render() keeps the restore button disabled while the
    // flag is set.
    restoring_ = false;
    // The count is added before the refresh so that the header drawn there includes it. Two
    // restores of 3 and 2 items give 5. A restore of nothing adds no entry, because an entry of 0
    // would still turn the header away from "Nothing has changed yet".
    if (summary.counts.restored > 0)
        restored_here_[session_.run().run_id] += summary.counts.restored;
    run_combo_->setEnabled(true);
    refresh_states();
    // Short enough to leave the table its rows: the counts on one line, then the manifests.
    QString text =
        qtext("Restored " + format_count(summary.counts.restored) + " item(s), " +
              format_bytes_unsigned(summary.bytes_restored) +
              ", to their original paths. Skipped: " + format_count(summary.counts.skipped) +
              ". Failed with no confirmed change: " + format_count(summary.counts.failed) + ".");
    if (summary.counts.restored > 0) {
        text += QStringLiteral(" Rescan the workspace to see the restored items in the results.");
    }
    // An empty path means there is no manifest to point to, so both manifest lines are left out
    // together.
    if (!summary.manifest_json.empty()) {
        text += QStringLiteral("\nJSON manifest: ") + qtext(summary.manifest_json);
        text += QStringLiteral("\nCSV manifest: ") + qtext(summary.manifest_csv);
    }
    result_label_->setText(text);
    set_style_class(result_label_, "complete_summary");
    result_label_->setVisible(true);
    // The warning comes last, when the window behind it already shows the new states and the
    // summary.
    if (!summary.warning_text.empty()) dialogs_.show_warning(this, qtext(summary.warning_text));
}

// Brings the header, plan text, restore button and detail box in line with the session and the
// restoring flag. It changes neither, so it can be called again at any time after the widgets
// exist.
void RestoreDialog::render() {
    const std::string& bin = recycle_bin_name();
    const std::string howto = "Ticked items go back from the " + bin +
                              " to where they were, only when nothing else stands there now. "
                              "Untick anything you want to leave in the " +
                              bin + ".";
    // Uses find and not the [] operator, which would add an entry of 0 for a run that has had
    // nothing restored.
    auto here = restored_here_.find(session_.run().run_id);
    if (here == restored_here_.end()) {
        header_label_->setText(qtext("Nothing has changed yet. " + howto));
    } else {
        header_label_->setText(qtext(format_count(here->second) +
                                     " item(s) of this run were put back from this window; "
                                     "the states below are as they are now. " +
                                     howto));
    }
    plan_label_->setText(qtext(session_.plan_text()));
    // The flag is tested as well as the ticks because "Check again" and the tick buttons still
    // work during a restore and end up here; without it they would enable the button again.
    restore_button_->setEnabled(!restoring_ && session_.checked_count() > 0);
    update_detail();
}

void RestoreDialog::refuse_close() {
    dialogs_.show_info(this, QStringLiteral("Restore is in progress. This window shows the restore "
                                            "summary when Clearvane finishes moving the approved "
                                            "items back, and can be closed then."));
}

// Escape arrives here and not in closeEvent, so the refusal is needed in both places.
void RestoreDialog::reject() {
    if (restoring_) {
        refuse_close();
    } else {
        QDialog::reject();
    }
}

void RestoreDialog::closeEvent(QCloseEvent* event) {
    if (!restoring_) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open. The base handler is not called, since it would go
    // on to reject() and show the refusal a second time.
    event->ignore();
    refuse_close();
}

void RestoreDialog::update_detail() {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // With no row selected there is no item to describe, and first() on an empty list is not
    // allowed.
    if (rows.isEmpty()) return;
    // The table is attached to the model directly, without sorting or filtering between them, so a
    // table row number is also the session's row number. A sorting proxy would need its rows
    // mapped back here and in toggle_row.
    detail_label_->set_text(
        qtext(session_.detail_text(static_cast<std::size_t>(rows.first().row()))));
}

}  // namespace clearvane::ui
