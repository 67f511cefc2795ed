/*
 * Builds the scan analysis window from a list of cleanup candidates. The constructor takes the
 * items over, analyses them once and has build_body() turn the result into cards on a scrolling
 * grid; the cards are not refreshed afterwards. The card methods read the shared items_ and
 * analysis_, and the largest-items table looks its rows up in items_ by index, so the two must
 * stay in step. Widgets are created without a parent and get one when their layout is placed. An
 * event filter on the window's widgets turns the wheel into scrolling of the body.
 */
#include "ui/insights_window.hpp"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "ui/insights_chart.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

constexpr int WINDOW_WIDTH = 1180;
constexpr int WINDOW_HEIGHT = 820;
// One wheel notch scrolls the body this far.
constexpr int WHEEL_UNIT_PX = 48;

QFrame* card(const char* name) {
    auto* frame = new QFrame();
    frame->setObjectName(QString::fromLatin1(name));
    set_style_class(frame, "card");
    // add_title() and several card methods cast this layout back to QVBoxLayout without a check,
    // so its type must not change on its own.
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    return frame;
}

void add_title(QFrame* frame, const QString& title, const QString& subtitle) {
    // Valid only for frames made by card(), which installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    layout->addWidget(styled_label(title, "card_title", LABEL_WRAPPED | LABEL_SELECTABLE));
    if (!subtitle.isEmpty())
        layout->addWidget(styled_label(subtitle, "muted", LABEL_WRAPPED | LABEL_SELECTABLE));
}

QColor risk_colour(RiskLevel risk) {
    if (risk == LOW_RISK) return QColor(THEME_SUCCESS);
    if (risk == REVIEW_RISK) return QColor(THEME_WARNING);
    if (risk == HIGH_RISK) return QColor(THEME_DANGER);
    // A level other than the three above falls back to the normal text colour.
    return QColor(THEME_TEXT);
}

// A read-only table of fixed rows: no editing, no selection of cells.
QTableView* static_table(const char* name, const QString& accessible_name,
                         QStandardItemModel* model) {
    auto* view = new QTableView();
    view->setObjectName(QString::fromLatin1(name));
    view->setAccessibleName(accessible_name);
    view->setModel(model);
    // setModel() does not take ownership. As a child of the view the model is deleted together
    // with it.
    model->setParent(view);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click marks a whole row, one at a time.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height follows the font: a 16 px line gives 24 px rows. Because the rows are fixed at
    // this height, table_height() can work by multiplication.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

void set_columns(QTableView* view, const std::vector<std::pair<int, bool>>& widths) {
    QHeaderView* header = view->horizontalHeader();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int column = static_cast<int>(i);
        // Sections exist only once the model with its columns is attached, so this has to run
        // after static_table(). For a stretched column the width is just a starting value, as the
        // header then gives it the space left over; the other columns can be dragged by the user.
        header->resizeSection(column, widths[i].first);
        header->setSectionResizeMode(
            column, widths[i].second ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
}

int table_height(QTableView* view, int rows) {
    // Header, rows and the frame at top and bottom. With a 24 px header, 25 px rows, 10 rows and a
    // 1 px frame this is 24 + 250 + 2 = 276. The column labels must be set before, since the
    // header's size hint depends on them.
    return view->horizontalHeader()->sizeHint().height() +
           view->verticalHeader()->defaultSectionSize() * rows + 2 * view->frameWidth();
}

}  // namespace

InsightsWindow::InsightsWindow(QWidget* main_window, std::vector<CleanupItem> items,
                               const QString& workspace, ScanMode scan_mode)
    : QWidget(main_window, Qt::Window),
      items_(std::move(items)),
      workspace_(workspace.isEmpty() ? QStringLiteral("Not available") : workspace),
      scan_mode_(scan_mode),
      analysis_(analyze_scan(items_)) {
    // Closing the window also deletes it, so it has to be created with new, and a pointer to it
    // must not be used after the close. Together with the Qt::Window flag this makes it a separate
    // window that still goes away with its parent, the main window.
    setAttribute(Qt::WA_DeleteOnClose);
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("insights_window"));
    setWindowTitle(QStringLiteral("Clearvane Scan Analysis"));
    setMinimumSize(940, 680);
    apply_window_icon(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    column->addWidget(dialog_header_band(
        QStringLiteral("Scan Analysis"),
        QStringLiteral("A deeper breakdown of what Clearvane found, how risky it is, and what to "
                       "review first."),
        1000));

    body_ = new QScrollArea();
    body_->setObjectName(QStringLiteral("insights_body"));
    body_->setAccessibleName(QStringLiteral("Scan analysis"));
    body_->setFrameShape(QFrame::NoFrame);
    // Lets the content take the width of the visible area, so wrapped labels reflow when the
    // window is resized.
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Permanently shown, so the content width does not jump when the bar would otherwise appear.
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_->verticalScrollBar()->setSingleStep(WHEEL_UNIT_PX);
    // build_body() reads items_ and analysis_. Members are initialised in the order of their
    // declaration, so items_ must be declared before analysis_, which is computed from it, and
    // both are ready by this point.
    body_->setWidget(build_body());
    column->addWidget(body_, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(16, 0, 16, 0);
    footer->addWidget(
        styled_label(QStringLiteral("Cleanup still happens from the main table and final "
                                    "dry-run preview. Scan Analysis explains what was "
                                    "found and which items deserve attention first."),
                     "muted", LABEL_WRAPPED | LABEL_SELECTABLE),
        1);
    // The button closes the window, and WA_DeleteOnClose then takes care of deleting it.
    QPushButton* close_button = add_dialog_button(footer, this, QStringLiteral("Close"),
                                                  "insights_close_button", [this] { close(); });
    set_style_class(close_button, "accent");
    column->addLayout(footer);

    // The wheel scrolls the body wherever the pointer is in this window, over its tables too:
    // the window watches its own widgets (all made above), nothing else of the program.
    installEventFilter(this);
    // findChildren() searches the whole tree, including the viewports and scroll bars inside the
    // tables, which are where wheel events actually arrive. A widget added after this loop would
    // not be covered.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT, true);
    activateWindow();
    // With the focus here the arrow and page keys scroll the body from the start.
    body_->setFocus(Qt::OtherFocusReason);
}

InsightsWindow::~InsightsWindow() = default;

bool InsightsWindow::eventFilter(QObject* watched, QEvent* event) {
    // The cast is valid because isWidgetType() is tested before it. The window() comparison leaves
    // out widgets that form a window of their own, such as a popup, and they keep their normal
    // wheel handling.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        scroll_by_wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Consumed, so a table under the pointer does not scroll as well. Its rows remain
        // reachable through its scroll bar and the keyboard.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InsightsWindow::scroll_by_wheel(int delta) {
    // Qt reports 120 for one notch and a positive value for turning away from the user, while the
    // scroll bar grows downwards, hence the minus sign. A delta of 120 gives -1 and moves 48 px
    // up; -240 gives 2 and moves 96 px down.
    const int units = -delta / 120;
    if (units == 0) return;
    QScrollBar* bar = body_->verticalScrollBar();
    // setValue() limits the result to the bar's range, so no check for the top or bottom is
    // needed.
    bar->setValue(bar->value() + units * WHEEL_UNIT_PX);
}

QWidget* InsightsWindow::build_body() {
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("insights_content"));
    set_style_class(body, "window");
    body->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // The chart column gets three parts of the width and the review column two. The other cards
    // span both columns.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // With no items only a hint is shown, and the card methods are not called.
    if (items_.empty()) {
        QFrame* empty = card("insights_empty_card");
        empty->layout()->addWidget(
            styled_label(QStringLiteral("Run a scan first to generate analysis."), "card_title",
                         LABEL_WRAPPED | LABEL_SELECTABLE));
        empty->layout()->addWidget(styled_label(
            QStringLiteral(
                "The scan analysis window will show category totals, risk details, review order, "
                "and largest cleanup candidates."),
            "muted", LABEL_WRAPPED | LABEL_SELECTABLE));
        grid->addWidget(empty, 0, 0);
        grid->setRowStretch(1, 1);
        return body;
    }
    grid->addWidget(summary_card(), 0, 0, 1, 2);
    grid->addWidget(chart_card(), 1, 0);
    grid->addWidget(review_card(), 1, 1);
    grid->addWidget(risk_card(), 2, 0, 1, 2);
    grid->addWidget(matrix_card(), 3, 0, 1, 2);
    grid->addWidget(largest_card(), 4, 0, 1, 2);
    // Row 5 is empty and takes the spare height, so the cards are not pulled apart in a tall
    // window. A further card row means moving this stretch below it.
    grid->setRowStretch(5, 1);
    return body;
}

QWidget* InsightsWindow::summary_card() {
    QFrame* frame = card("insights_summary_card");
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    auto* stats = new QHBoxLayout();
    stats->setSpacing(18);
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("Candidates"), qtext(format_count(analysis_.candidate_count))},
        {QStringLiteral("Reclaimable"), qtext(format_bytes_unsigned(analysis_.total_bytes))},
        {QStringLiteral("Scan mode"), qtext(scan_mode_text(scan_mode_))},
        {QStringLiteral("Largest category"), qtext(analysis_.largest_category)},
        {QStringLiteral("Largest item"), qtext(analysis_.largest_item)},
    };
    // Numbers the value labels insights_stat_0 to insights_stat_4 in the order of the array, so
    // inserting an entry shifts the names after it.
    int index = 0;
    for (const auto& [caption, value] : values) {
        auto* cell = new QVBoxLayout();
        cell->setSpacing(2);
        QLabel* caption_label = styled_label(caption.toUpper(), "caption", LABEL_SELECTABLE);
        cell->addWidget(caption_label);
        QLabel* shown = styled_label(value, "analysis_value", LABEL_WRAPPED | LABEL_SELECTABLE);
        shown->setObjectName(QStringLiteral("insights_stat_%1").arg(index++));
        // Together with word wrap this makes a long category or item name break into lines instead
        // of squeezing the other cells.
        shown->setMaximumWidth(220);
        // Links the caption to its value for assistive technology.
        caption_label->setBuddy(shown);
        cell->addWidget(shown);
        cell->addStretch(1);
        stats->addLayout(cell, 1);
    }
    layout->addLayout(stats);
    QLabel* workspace = styled_label(
        QStringLiteral("Workspace: ") + qtext(compact_path_text(workspace_.toStdString(), 140)),
        "muted", LABEL_WRAPPED | LABEL_SELECTABLE);
    workspace->setObjectName(QStringLiteral("insights_workspace"));
    layout->addWidget(workspace);
    QLabel* note = styled_label(qtext(scan_mode_note(scan_mode_)), "note_box",
                                LABEL_WRAPPED | LABEL_SELECTABLE);
    note->setObjectName(QStringLiteral("insights_mode_note"));
    layout->addWidget(note);
    return frame;
}

QWidget* InsightsWindow::chart_card() {
    QFrame* frame = card("insights_chart_card");
    add_title(frame, QStringLiteral("Storage by category"),
              QStringLiteral("Bars show each category's share of total reclaimable storage. Size "
                             "labels show the exact amount."));
    // The chart gets its own copy of the rows and the total over the whole scan, which is what the
    // bars are shares of.
    frame->layout()->addWidget(new AnalysisChart(analysis_.chart_rows, analysis_.total_bytes));
    // Takes up the extra height when the review card in the same grid row is taller, and keeps the
    // chart at the top.
    static_cast<QVBoxLayout*>(frame->layout())->addStretch(1);
    return frame;
}

QWidget* InsightsWindow::review_card() {
    QFrame* frame = card("insights_review_card");
    add_title(frame, QStringLiteral("Suggested review order"),
              QStringLiteral("Start with the safest, most obvious generated files, then review "
                             "rebuildable folders by size."));
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    int index = 0;
    for (const ReviewSection& section : analysis_.review_sections) {
        layout->addSpacing(4);
        layout->addWidget(
            styled_label(qtext(section.title), "bold", LABEL_WRAPPED | LABEL_SELECTABLE));
        // An empty section keeps its title and note and says that nothing was found, so the
        // suggested order stays complete.
        if (section.lines.empty()) {
            layout->addWidget(styled_label(QStringLiteral("\u2022 None found in this scan."),
                                           "muted", LABEL_WRAPPED | LABEL_SELECTABLE));
        }
        for (const std::string& line : section.lines) {
            QLabel* shown = styled_label(qtext(line), nullptr, LABEL_WRAPPED | LABEL_SELECTABLE);
            shown->setObjectName(QStringLiteral("review_line_%1").arg(index));
            layout->addWidget(shown);
        }
        layout->addWidget(
            styled_label(qtext(section.note), "muted", LABEL_WRAPPED | LABEL_SELECTABLE));
        ++index;
    }
    layout->addStretch(1);
    return frame;
}

QWidget* InsightsWindow::risk_card() {
    QFrame* frame = card("insights_risk_card");
    add_title(frame, QStringLiteral("Risk details"),
              QStringLiteral("This section lists which exact top-level cleanup candidates are low "
                             "risk, review needed, or caution."));
    auto* columns = new QHBoxLayout();
    columns->setSpacing(10);
    // Picked by column position, so risk_columns must hold no more than three entries, in the
    // order low, review, caution. A further level needs a style here first.
    const char* styles[] = {"risk_low_header", "risk_review_header", "risk_caution_header"};
    int index = 0;
    for (const RiskColumn& risk : analysis_.risk_columns) {
        auto* box = new QFrame();
        box->setObjectName(QStringLiteral("risk_column_%1").arg(index));
        set_style_class(box, "card");
        auto* layout = new QVBoxLayout(box);
        // No margin at the sides or the top, so the coloured header reaches the edges of the box.
        // The text below gets its margin from the inner layout.
        layout->setContentsMargins(0, 0, 0, 10);
        layout->setSpacing(4);
        QLabel* header = styled_label(qtext(risk_text(risk.risk)), styles[index], LABEL_SELECTABLE);
        layout->addWidget(header);
        auto* inner = new QVBoxLayout();
        inner->setContentsMargins(10, 4, 10, 0);
        inner->setSpacing(3);
        QLabel* heading =
            styled_label(qtext(risk.heading), "bold", LABEL_WRAPPED | LABEL_SELECTABLE);
        heading->setObjectName(QStringLiteral("risk_heading_%1").arg(index));
        inner->addWidget(heading);
        if (risk.lines.empty()) {
            inner->addWidget(styled_label(QStringLiteral("No items in this risk level."), "muted",
                                          LABEL_WRAPPED | LABEL_SELECTABLE));
        }
        for (const std::string& line : risk.lines)
            inner->addWidget(styled_label(qtext(line), nullptr, LABEL_WRAPPED | LABEL_SELECTABLE));
        // The lines listed are only part of the column when more is above zero; this gives the
        // number left out.
        if (risk.more > 0) {
            QLabel* more =
                styled_label(QStringLiteral("\u2026and ") + qtext(format_count(risk.more)) +
                                 QStringLiteral(" more"),
                             "muted_italic", LABEL_WRAPPED | LABEL_SELECTABLE);
            more->setObjectName(QStringLiteral("risk_more_%1").arg(index));
            inner->addWidget(more);
        }
        // Pushes the lines to the top, so that boxes with different numbers of lines still begin
        // level.
        inner->addStretch(1);
        layout->addLayout(inner, 1);
        columns->addWidget(box, 1);
        ++index;
    }
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(columns);
    return frame;
}

QWidget* InsightsWindow::matrix_card() {
    QFrame* frame = card("insights_matrix_card");
    add_title(frame, QStringLiteral("Category by risk"),
              QStringLiteral("Each cell shows storage size and item count. This connects category "
                             "totals to their risk level."));
    auto* model = new QStandardItemModel(0, 5);
    model->setHorizontalHeaderLabels({QStringLiteral("Category"), QStringLiteral("Low Risk"),
                                      QStringLiteral("Review Needed"), QStringLiteral("Caution"),
                                      QStringLiteral("Total")});
    for (const CategoryRiskRow& row : analysis_.matrix) {
        QList<QStandardItem*> cells;
        cells << new QStandardItem(qtext(row.group));
        // The order must match the header labels above: low, review, caution, total.
        for (const AnalysisCell* cell : {&row.low, &row.review, &row.caution, &row.total}) {
            auto* item = new QStandardItem(qtext(analysis_cell_text(*cell)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cells << item;
        }
        // The model takes ownership of the cells.
        model->appendRow(cells);
    }
    for (int column = 1; column < 5; ++column) {
        // The header items exist because setHorizontalHeaderLabels() created them; before that
        // call this would be a null pointer. Number columns are aligned to the right like their
        // cells.
        model->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    model->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QTableView* view = static_table("insights_matrix", QStringLiteral("Category by risk"), model);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_columns(view, {{180, true}, {150, false}, {170, false}, {150, false}, {150, false}});
    // At least three rows of space are kept, so a scan with one category does not shrink the table
    // to a strip; five categories get exactly five rows.
    const int rows = std::clamp(static_cast<int>(analysis_.matrix.size()), 3, 7);
    view->setFixedHeight(table_height(view, rows));
    frame->layout()->addWidget(view);
    return frame;
}

QWidget* InsightsWindow::largest_card() {
    QFrame* frame = card("insights_largest_card");
    add_title(frame, QStringLiteral("Largest cleanup candidates"),
              QStringLiteral("Sorted by size across the full scan, independent of the main table "
                             "sort or filters. Use this to spot the biggest wins first."));
    auto* model = new QStandardItemModel(0, 5);
    model->setHorizontalHeaderLabels({QStringLiteral("Size"), QStringLiteral("Risk"),
                                      QStringLiteral("Group"), QStringLiteral("Detail"),
                                      QStringLiteral("Path")});
    for (std::size_t index : analysis_.largest) {
        // largest holds positions in items_, not copies. Sorting or removing items after the
        // analysis would make these positions point at other candidates or past the end.
        const CleanupItem& item = items_[index];
        const QColor colour = risk_colour(item.risk);
        QList<QStandardItem*> cells;
        const std::pair<std::string, Qt::Alignment> values[] = {
            {item.size_text(), Qt::AlignRight},
            {risk_text(item.risk), Qt::AlignHCenter},
            {insight_group_for_item(item), Qt::AlignLeft},
            {item.category, Qt::AlignLeft},
            {item.path, Qt::AlignLeft},
        };
        for (const auto& [text, alignment] : values) {
            auto* cell = new QStandardItem(qtext(text));
            cell->setTextAlignment(alignment | Qt::AlignVCenter);
            // The whole row takes the colour of its risk level, not just the risk cell.
            cell->setForeground(colour);
            cells << cell;
        }
        // Relies on the path being the last entry in values. The column shortens long paths in the
        // middle, and the tooltip shows the path in full.
        cells.last()->setToolTip(qtext(item.path));
        model->appendRow(cells);
    }
    QTableView* view =
        static_table("insights_largest", QStringLiteral("Largest cleanup candidates"), model);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTextElideMode(Qt::ElideMiddle);
    set_columns(view, {{105, false}, {145, false}, {135, false}, {220, false}, {690, true}});
    // Room for ten rows whatever the number of entries; further ones are reached with the table's
    // own scroll bar.
    view->setFixedHeight(table_height(view, 10));
    frame->layout()->addWidget(view);
    return frame;
}

}  // namespace clearvane::ui
