// The widgets of the main window, row by row, and their connections.
#include <algorithm>
#include <cmath>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/scan_modes.hpp"
#include "storage/app_info.hpp"
#include "ui/detail_text.hpp"
#include "ui/insights_chart.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

// Makes a button without a parent; the layout it is added to hands it to the widget that owns that
// layout. The object name identifies the button separately from its visible text, so the text can
// change freely.
QPushButton* button(const QString& text, const char* name) {
    auto* result = new QPushButton(text);
    result->setObjectName(QString::fromLatin1(name));
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// A label that names its field for screen readers and UI automation.
QLabel* buddy_label(const QString& text, QWidget* field, const char* style) {
    // The field must exist before this call, since it becomes the label's buddy. The label's text,
    // including any sign in it, also becomes the field's accessible name: "Age ≥" is what a screen
    // reader reads out.
    QLabel* label = styled_label(text, style);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}

// Width of n average characters of the widget's font, like a field's "width" in characters.
int chars_width(const QWidget* widget, int n) {
    // Follows the font, so larger text gets a wider field. With an average character of 7 px, 44
    // characters give 7 * 44 + 24 = 332 px.
    return widget->fontMetrics().averageCharWidth() * n + 24;
}

}  // namespace

// Builds the window from top to bottom and fills the widget members on the way, so they are null
// until their row has been built. The actions, the model and the header image have to be ready
// first: the rows look actions up by name to connect them, the table attaches model_, and the
// header leaves its picture out when the image is null.
void ClearvaneApp::build_ui() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    column->addWidget(build_header());
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 2, 16, 0);
    // Tight rows above the table: at the default size on a 1080-line screen it shows at
    // least ten rows even when the inspector holds a wrapped path.
    body->setSpacing(6);
    body->addWidget(build_workspace_card());
    body->addWidget(build_stat_cards());
    body->addWidget(build_guidance_row());
    body->addWidget(build_filters());
    // The table is the one row with a stretch factor, so it takes the height the other rows leave
    // and gives it up again when one of them grows.
    body->addWidget(build_table(), 1);
    body->addWidget(build_inspector());
    body->addWidget(build_bottom());
    column->addLayout(body, 1);
    // The window takes ownership of the central widget here, and with it of the rows and controls
    // laid out inside.
    setCentralWidget(central);
}

QWidget* ClearvaneApp::build_header() {
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("header_band"));
    // Lets a plain QWidget paint the background that its style sheet gives it.
    header->setAttribute(Qt::WA_StyledBackground, true);
    set_style_class(header, "header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(14);
    // Without a loaded image no label is added, so the row does not begin with an empty widget and
    // its spacing.
    if (!header_image_.isNull()) {
        auto* image = new QLabel();
        image->setObjectName(QStringLiteral("header_image"));
        image->setPixmap(header_image_);
        row->addWidget(image, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(styled_label(QStringLiteral("Clearvane"), "title"));
    QLabel* subtitle = styled_label(
        QStringLiteral("Professional, review-first cleanup for developer workspaces"), "subtitle");
    // Wraps only past 760 px; a shorter subtitle keeps its one line.
    subtitle->setWordWrap(subtitle->sizeHint().width() > 760);
    subtitle->setMaximumWidth(760);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    // The stretch takes the free width, which keeps the texts at the left edge and the two badges
    // at the right.
    row->addStretch(1);
    // The safety promise sits with the brand, where it is seen first and costs no height.
    QLabel* safety = styled_label(QStringLiteral("Safety: dry-run preview + ") + recycle_bin_text(),
                                  "safety_badge");
    safety->setObjectName(QStringLiteral("safety_badge"));
    row->addWidget(safety, 0, Qt::AlignVCenter);
    QLabel* badge = styled_label(QStringLiteral("v") + qtext(APP_VERSION), "version_badge");
    badge->setObjectName(QStringLiteral("version_badge"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return header;
}

QWidget* ClearvaneApp::build_workspace_card() {
    auto* card = new QFrame();
    set_style_class(card, "card");
    // One line: the workspace with its scan buttons, then the saved workspaces.
    auto* first = new QHBoxLayout(card);
    first->setContentsMargins(14, 7, 14, 7);
    first->setSpacing(8);
    // Created before its label, because buddy_label needs the field, although the label is added
    // to the row first and stands to its left.
    scan_root_entry_ = new QLineEdit();
    scan_root_entry_->setObjectName(QStringLiteral("scan_root_entry"));
    first->addWidget(buddy_label(QStringLiteral("Workspace"), scan_root_entry_, "bold"));
    first->addWidget(scan_root_entry_, 1);
    QPushButton* browse = button(QStringLiteral("Browse"), "browse_button");
    connect(browse, &QPushButton::clicked, action("browse_action"), &QAction::trigger);
    scan_button_ = button(QStringLiteral("Scan workspace"), "scan_button");
    set_style_class(scan_button_, "accent");
    // The click goes through the same action that a menu or shortcut can trigger. Disabling the
    // button does not disable that action, so a command that must not run twice needs its own
    // check, as start_cleanup has.
    connect(scan_button_, &QPushButton::clicked, action("scan_action"), &QAction::trigger);
    cancel_button_ = button(QStringLiteral("Cancel"), "cancel_button");
    // No scan is running while the window is being built, so there is nothing to cancel yet.
    cancel_button_->setEnabled(false);
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel_scan(); });
    first->addWidget(browse);
    first->addWidget(scan_button_);
    first->addWidget(cancel_button_);
    first->addSpacing(16);

    // Another name for the same layout: the saved workspaces carry on along the line after the 16
    // px gap, not on a second one.
    QHBoxLayout* second = first;
    saved_workspace_combo_ = new QComboBox();
    saved_workspace_combo_->setObjectName(QStringLiteral("saved_workspace_combo"));
    second->addWidget(buddy_label(QStringLiteral("Saved"), saved_workspace_combo_, nullptr));
    saved_workspace_combo_->setMinimumWidth(chars_width(saved_workspace_combo_, 44));
    // activated fires when the user picks an entry, not when code refills the list or sets its
    // index, so refreshing the saved workspaces does not load one by accident.
    connect(saved_workspace_combo_, &QComboBox::activated, this,
            [this](int) { on_saved_workspace_selected(); });
    QPushButton* save = button(QStringLiteral("Save workspace"), "save_workspace_button");
    connect(save, &QPushButton::clicked, action("save_workspace_action"), &QAction::trigger);
    QPushButton* remove = button(QStringLiteral("Remove saved"), "remove_saved_button");
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected_workspace(); });
    second->addWidget(saved_workspace_combo_);
    second->addWidget(save);
    second->addWidget(remove);
    return card;
}

// Builds one card and hands its value label back through value_label, which points at a member of
// the window. Later updates write to that label, while the caption stays as built. The card has no
// parent until the caller adds it to a layout.
QWidget* ClearvaneApp::stat_card(const QString& title, QLabel** value_label, const char* name,
                                 const QString& value) {
    auto* card = new QFrame();
    set_style_class(card, "card");
    // Equal shares of the row whatever the values: the cards never shift after a scan.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(1);
    QLabel* caption = styled_label(title.toUpper(), "caption");
    layout->addWidget(caption);
    // A long value ("12 low • 3 review • 1 caution • 2 long-path") is drawn smaller rather
    // than cut off at the card's edge.
    auto* label = new FittingLabel(value);
    set_style_class(label, "stat_value");
    // Room for two lines of the smallest size the value is drawn at.
    QFont smallest = label->font();
    // Bold and the smallest size are set on a copy of the font, so measuring does not change the
    // label. With a line spacing of 11.3 px, two lines need 22.6 px, rounded up to 23 so that the
    // last row of pixels is not cut off.
    smallest.setBold(true);
    smallest.setPointSizeF(FittingLabel::DEFAULT_MIN_POINT_SIZE);
    label->setMinimumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(smallest).lineSpacing())));
    label->setObjectName(QString::fromLatin1(name));
    // Ties the caption to the value, so that assistive tools can tell which figure the number
    // belongs to.
    caption->setBuddy(label);
    layout->addWidget(label);
    *value_label = label;
    return card;
}

// Shares the row among five cards with the same stretch factor. In a row 1000 px wide the four
// gaps take 32 px and leave 968, about 193 px a card. The starting texts show an empty result
// until the first summary replaces them.
QWidget* ClearvaneApp::build_stat_cards() {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        stat_card(QStringLiteral("Candidates"), &stat_found_, "stat_found", QStringLiteral("0")),
        1);
    layout->addWidget(
        stat_card(QStringLiteral("Reclaimable"), &stat_size_, "stat_size", QStringLiteral("0 B")),
        1);
    layout->addWidget(stat_card(QStringLiteral("Selected"), &stat_selected_, "stat_selected",
                                QStringLiteral("0 / 0 B")),
                      1);
    layout->addWidget(stat_card(QStringLiteral("Filtered view"), &stat_visible_, "stat_visible",
                                QStringLiteral("0 visible")),
                      1);
    layout->addWidget(stat_card(QStringLiteral("Risk mix"), &stat_risk_, "stat_risk",
                                QStringLiteral("0 low \u2022 0 review")),
                      1);
    return row;
}

namespace {

// Re-wraps the guidance text whenever its card changes width.
class GuidanceWrap : public QObject {
  public:
    // The card is both parent and watched widget, so the filter is destroyed together with it and
    // the caller need not keep the pointer. The label is not owned; it sits in the card and has to
    // live as long as the filter does.
    GuidanceWrap(QWidget* card, QLabel* label) : QObject(card), label_(label) {
        card->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // The constructor installs the filter on the card and nowhere else, so the watched
            // object is known to be a QWidget.
            auto* card = static_cast<QWidget*>(watched);
            // Keeps the label 58 px narrower than its card but lets the limit fall no lower than
            // 320. A card of 800 px gives 742; one of 300 px would give 242 and gets 320 instead.
            // The limit takes over below a card width of 378.
            label_->setMaximumWidth(std::max(320, card->width() - 58));
        }
        // The event is passed on to the base class, not consumed, so the card still handles its
        // own resize.
        return QObject::eventFilter(watched, event);
    }

  private:
    QLabel* label_;
};

}  // namespace

// Puts the workflow card and the small chart side by side. The scan controls are built in here as
// part of the left card, so scan_mode_combo_ and its description exist once this row is done.
QWidget* ClearvaneApp::build_guidance_row() {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* left = new QFrame();
    set_style_class(left, "card");
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(14, 7, 14, 7);
    left_layout->setSpacing(6);
    // The caption and the three step chips share one line.
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    chips->addWidget(styled_label(QStringLiteral("Review-first workflow").toUpper(), "caption"));
    chips->addSpacing(6);
    for (const char* chip : {"1  Scan workspace", "2  Review candidates", "3  Preview cleanup"}) {
        chips->addWidget(styled_label(QString::fromUtf8(chip), "chip"));
    }
    chips->addStretch(1);
    left_layout->addLayout(chips);
    guidance_label_ = styled_label(INITIAL_GUIDANCE, "guidance");
    guidance_label_->setObjectName(QStringLiteral("guidance_label"));
    guidance_label_->setWordWrap(true);
    guidance_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The box is as tall as its text; the card's spare height stays below it.
    left_layout->addWidget(guidance_label_);
    // The scan mode belongs to the workflow's first step and fills the card's spare height.
    left_layout->addWidget(build_scan_controls());
    left_layout->addStretch(1);
    // Not stored on purpose: the filter belongs to the left card. It is created after the label it
    // adjusts and reacts to the resizes that follow.
    new GuidanceWrap(left, guidance_label_);

    auto* right = new QFrame();
    set_style_class(right, "card");
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(14, 7, 14, 7);
    right_layout->setSpacing(4);
    right_layout->addWidget(
        styled_label(QStringLiteral("Storage mini-insights").toUpper(), "caption"));
    mini_insights_canvas_ = new MiniInsightsChart();
    mini_insights_canvas_->setObjectName(QStringLiteral("mini_insights_canvas"));
    // A fixed height keeps the chart from growing or shrinking with the text in the card beside
    // it.
    mini_insights_canvas_->setFixedHeight(MiniInsightsChart::CANVAS_HEIGHT);
    right_layout->addWidget(mini_insights_canvas_);

    // The cards share the width 3 to 2: of 1008 px, 8 go to the gap, 600 to the workflow and 400
    // to the chart.
    layout->addWidget(left, 3);
    layout->addWidget(right, 2);
    return row;
}

QWidget* ClearvaneApp::build_scan_controls() {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    scan_mode_combo_ = new QComboBox();
    scan_mode_combo_->setObjectName(QStringLiteral("scan_mode_combo"));
    layout->addWidget(buddy_label(QStringLiteral("Scan mode"), scan_mode_combo_, "muted"));
    // The number of the mode is stored with its entry, so the choice can be read back as a
    // ScanMode without comparing the visible text.
    for (const ScanMode mode : ALL_SCAN_MODES)
        scan_mode_combo_->addItem(qtext(scan_mode_text(mode)), static_cast<int>(mode));
    scan_mode_combo_->setMinimumWidth(chars_width(scan_mode_combo_, 36));
    // Reacts to the user's choice alone. Filling the list above, or setting the index from saved
    // settings, does not count as a change of mode by the user.
    connect(scan_mode_combo_, &QComboBox::activated, this, [this](int) { on_scan_mode_changed(); });
    layout->addWidget(scan_mode_combo_);
    QPushButton* customize = button(QStringLiteral("Customize scan..."), "customize_scan_button");
    connect(customize, &QPushButton::clicked, action("scan_settings_action"), &QAction::trigger);
    layout->addWidget(customize);
    // Starts empty and may wrap, so descriptions of different lengths fit beside the combo; past
    // 620 px the text breaks into another line.
    scan_mode_description_ = styled_label(QString(), "muted");
    scan_mode_description_->setObjectName(QStringLiteral("scan_mode_description"));
    scan_mode_description_->setWordWrap(true);
    scan_mode_description_->setMaximumWidth(620);
    layout->addWidget(scan_mode_description_, 1);
    return row;
}

QWidget* ClearvaneApp::build_filters() {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    search_entry_ = new QLineEdit();
    search_entry_->setObjectName(QStringLiteral("search_entry"));
    layout->addWidget(buddy_label(QStringLiteral("Results filter"), search_entry_, "muted"));
    layout->addWidget(search_entry_, 1);
    risk_combo_ = new QComboBox();
    risk_combo_->setObjectName(QStringLiteral("risk_filter_combo"));
    layout->addWidget(buddy_label(QStringLiteral("Risk"), risk_combo_, nullptr));
    // This entry carries no data, unlike the risk levels after it, so "no risk filter" can be told
    // apart from a level whose number is 0.
    risk_combo_->addItem(QStringLiteral("All risks"));
    for (const RiskLevel risk : ALL_RISK_LEVELS)
        risk_combo_->addItem(qtext(risk_text(risk)), static_cast<int>(risk));
    risk_combo_->setMinimumWidth(chars_width(risk_combo_, 16));
    layout->addWidget(risk_combo_);
    // "Label ≥ [value] unit", the label naming the field for screen readers.
    auto threshold = [&](QLineEdit*& field, const char* name, const QString& label,
                         const QString& unit, int chars) {
        // field is a reference to the window's member, so the new widget is stored there directly.
        // It must be assigned before buddy_label uses it. The call for min_age_entry_ gives "Age
        // ≥", a field six characters wide that holds 0, and "days".
        field = new QLineEdit(QStringLiteral("0"));
        field->setObjectName(QString::fromLatin1(name));
        layout->addWidget(buddy_label(label + QStringLiteral(" \u2265"), field, nullptr));
        field->setFixedWidth(chars_width(field, chars));
        layout->addWidget(field);
        layout->addWidget(styled_label(unit, nullptr));
    };
    const QString days = QStringLiteral("days");
    const QString mb = QStringLiteral("MB");
    threshold(min_age_entry_, "min_age_entry", QStringLiteral("Age"), days, 6);
    threshold(min_project_idle_entry_, "min_project_idle_entry", QStringLiteral("Project idle"),
              days, 6);
    threshold(min_size_entry_, "min_size_entry", QStringLiteral("Size"), mb, 7);
    threshold(min_frees_entry_, "min_frees_entry", QStringLiteral("Frees"), mb, 7);
    QPushButton* apply = button(QStringLiteral("Apply"), "apply_filter_button");
    // Runs the same filter as typing does; it lets the user apply the current values again without
    // editing a field.
    connect(apply, &QPushButton::clicked, this, [this] { apply_filter(); });
    QPushButton* reset = button(QStringLiteral("Reset"), "reset_filter_button");
    QPushButton* analysis = button(QStringLiteral("View scan analysis"), "view_analysis_button");
    connect(analysis, &QPushButton::clicked, action("insights_action"), &QAction::trigger);
    connect(reset, &QPushButton::clicked, this, [this] { reset_filters(); });
    layout->addWidget(apply);
    layout->addWidget(reset);
    layout->addSpacing(8);
    layout->addWidget(analysis);

    // Connected last, after the fields have their starting values. A filter run during
    // construction would find the table, the inspector and the status line still null, since
    // build_ui makes them after this row.
    for (QLineEdit* field : {search_entry_, min_age_entry_, min_project_idle_entry_,
                             min_size_entry_, min_frees_entry_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    }
    // currentIndexChanged also fires when code changes the index, so a reset of the combo filters
    // again by itself. It would have fired for the first entry too, because adding to an empty
    // combo selects that entry; hence the connection comes after the filling.
    connect(risk_combo_, &QComboBox::currentIndexChanged, this, [this](int) { apply_filter(); });
    return row;
}

QWidget* ClearvaneApp::build_table() {
    tree_ = new QTableView();
    tree_->setObjectName(QStringLiteral("tree"));
    tree_->setAccessibleName(QStringLiteral("Results"));
    tree_->setModel(model_);
    // The one highlighted row is what the inspector and the row actions work on. It is separate
    // from the selected flag of the items, which can be set on many rows at once.
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With editing off, a double click is free to open the path, as connected below.
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setShowGrid(false);
    tree_->setWordWrap(false);
    tree_->setTextElideMode(Qt::ElideMiddle);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A scroll bar that stays in place keeps the width for the columns the same whether the table
    // is empty or full.
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->verticalHeader()->setVisible(false);
    tree_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With the Fixed mode above, rows are 31 px high whatever they hold, so Qt need not measure
    // the contents of a long result list.
    tree_->verticalHeader()->setDefaultSectionSize(31);
    QHeaderView* heading = tree_->horizontalHeader();
    heading->setSectionsClickable(true);
    heading->setHighlightSections(false);
    // The path stretches over what the other columns leave: at the default size no column
    // needs sideways scrolling.
    const int widths[COLUMN_COUNT] = {70, 150, 92, 225, 105, 105, 78, 85, 105, 140, 300};
    // The widths stand in column order, so a new or moved column needs its value changed here too;
    // an entry left out of the array would be 0. The first ten add up to 1155 px, and the final
    // 300 gives way to the stretching set below.
    for (int c = 0; c < COLUMN_COUNT; ++c) tree_->setColumnWidth(c, widths[c]);
    heading->setStretchLastSection(true);
    connect(heading, &QHeaderView::sectionClicked, this, [this](int section) {
        // The section number comes from the header as a plain int, so its range is checked before
        // the cast to Column. sort_by then does the sorting, and the view's own sorting stays off.
        if (section >= 0 && section < COLUMN_COUNT) {
            sort_by(static_cast<Column>(section));
        }
    });
    connect(tree_, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { open_selected_path(); });
    // The selection model is created by setModel, so this connection has to come after it. Setting
    // another model later would bring a new selection model without these two connections.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { update_detail_panel(); });
    // Covers a selection that is cleared or changed while the current row stays the same. One
    // click can raise both signals, so update_detail_panel must be fit to run twice in a row.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_detail_panel(); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position); });

    context_menu_ = new QMenu(this);
    context_menu_->setObjectName(QStringLiteral("context_menu"));
    // The menu shares the window's actions rather than making its own, so the text and enabled
    // state of an action are the same wherever it appears. The names must match those given when
    // the actions were created.
    for (const char* name :
         {"toggle_row_action", "open_path_action", "copy_path_action", "exclude_path_action"}) {
        context_menu_->addAction(action(name));
    }
    return tree_;
}

QWidget* ClearvaneApp::build_inspector() {
    auto* frame = new QGroupBox(QStringLiteral("Inspector"));
    frame->setObjectName(QStringLiteral("inspector"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 4, 10, 4);
    // As tall as its lines: a reason or a path that wraps pushes the table up, never out;
    // past seven lines it scrolls.
    detail_label_ = new DetailText(INITIAL_DETAIL, 1, 7);
    detail_label_->setObjectName(QStringLiteral("detail_text"));
    detail_label_->setAccessibleName(QStringLiteral("Inspector"));
    layout->addWidget(detail_label_);
    return frame;
}

// Lays out the status line with its bar, then the row of command buttons. This is the last row
// build_ui makes; once it returns, the widget members that the window's updates write to are set.
QWidget* ClearvaneApp::build_bottom() {
    auto* area = new QWidget();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* first = new QHBoxLayout();
    status_label_ = new QLabel(INITIAL_STATUS);
    status_label_->setObjectName(QStringLiteral("status_label"));
    summary_label_ =
        styled_label(QStringLiteral("0 items \u2022 0 B found \u2022 0 selected"), "summary");
    summary_label_->setObjectName(QStringLiteral("summary_label"));
    // The activity bar beside the status line it belongs to.
    progress_ = new QProgressBar();
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setFixedWidth(180);
    progress_->setMaximumHeight(14);
    progress_->setTextVisible(false);
    // A range of 0 to 1 with the value 0 is the idle look, an empty bar that does not move.
    // Cleanup switches to 0 to 0 and returns to this state at its end.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    // The status text takes the spare width, so the bar and the summary stay together at the
    // right.
    first->addWidget(status_label_, 1);
    first->addWidget(progress_);
    first->addSpacing(12);
    first->addWidget(summary_label_);
    layout->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    second->addStretch(1);
    // Joins a button to an action that already exists and returns it for further setup, such as
    // the tool tips below. The two names differ: "open_button" finds the widget,
    // "open_path_action" the command it triggers.
    auto add = [&](const QString& text, const char* name, const char* action_name) {
        QPushButton* b = button(text, name);
        connect(b, &QPushButton::clicked, action(action_name), &QAction::trigger);
        second->addWidget(b);
        return b;
    };
    add(QStringLiteral("Select All"), "select_all_button", "select_all_action");
    add(QStringLiteral("Select All Low Risk"), "select_low_button", "select_low_action");
    add(QStringLiteral("Select All Review Needed"), "select_review_button", "select_review_action");
    QPushButton* clear_marks = button(QStringLiteral("Clear Selection"), "clear_selection_button");
    // Connected straight to the method, with no action in between, so the button's enabled state
    // is all that decides whether it can be used.
    connect(clear_marks, &QPushButton::clicked, this, [this] { clear_selection(); });
    second->addWidget(clear_marks);
    add(QStringLiteral("Open"), "open_button", "open_path_action");
    QPushButton* copy = add(QStringLiteral("Copy Path"), "copy_path_button", "copy_path_action");
    QPushButton* report =
        add(QStringLiteral("Export Scan Report"), "export_report_button", "export_csv_action");
    QPushButton* clear = button(QStringLiteral("Clear Scan"), "clear_scan_button");
    connect(clear, &QPushButton::clicked, this, [this] { clear_scan_results(); });
    second->addWidget(clear);
    cleanup_button_ =
        add(QStringLiteral("Preview selected cleanup"), "cleanup_button", "cleanup_action");
    set_style_class(cleanup_button_, "danger");
    // The table is empty at this point, so there is nothing to preview yet.
    cleanup_button_->setEnabled(false);
    copy->setToolTip(
        QStringLiteral("Copy the highlighted candidate's full path to the clipboard. "
                       "This does not copy, move, or delete files."));
    report->setToolTip(
        QStringLiteral("Export the current scan results as a CSV report for audit, "
                       "review, support, or manual inspection. This does not "
                       "change files."));
    clear->setToolTip(
        QStringLiteral("Clear the current scan results from the table. This does "
                       "not move, delete, or modify files."));
    // The name of the bin comes from recycle_bin_text(), as it does in the header badge, so the
    // wording agrees across the window.
    cleanup_button_->setToolTip(QStringLiteral("Open the final dry-run preview. Nothing moves to "
                                               "the %1 until you approve that preview.")
                                    .arg(recycle_bin_text()));
    layout->addLayout(second);
    return area;
}

}  // namespace clearvane::ui
