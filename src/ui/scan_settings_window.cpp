/*
 * Builds the scan settings window and carries edits between its widgets and a ScanSettingsState
 * that holds working copies. Check boxes and list buttons change that state, then
 * refresh_builtin_targets() or reload_list() redraws the widgets from it. The constructor builds
 * the four tabs first, because the refresh needs the widgets they register. The main window is
 * reached through the callbacks in actions_: save_settings() sends the collected values, while
 * use_recommended() sends none. Both then close the window, which also deletes it.
 */
#include "ui/scan_settings_window.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

constexpr int WINDOW_WIDTH = 1040;
constexpr int WINDOW_HEIGHT = 780;

// The texts that differ between the two list tabs.
struct ListTexts {
    // Prefix for the object names of the tab's input box and list, for example "target_input" and
    // "target_list".
    const char* key;
    // Fills the %1 in the messages of add_entries(), so it is worded to fit in the middle of a
    // sentence.
    QString item_label;
    QString intro;
    QString add_button;
    QString column;
    int column_width;
    // Counted in rows, but build_list_tab() uses half of it as the minimum height, so 12 reserves
    // room for six rows.
    int rows_tall;
    QString edit_prompt;
    QString hint;
    QString footer;
};

// The braces fill ListTexts by position, so a field added or moved there needs the same change in
// both return statements. Several neighbouring fields share a type, and swapping two of those
// would still compile.
ListTexts list_texts(UserList which) {
    if (which == UserList::custom_targets) {
        return {"target",
                QStringLiteral("custom target"),
                QStringLiteral("Add folder names only. New entries are added to the locked list "
                               "below so saved targets cannot be accidentally edited "
                               "character-by-character. Saved changes apply after you run a new "
                               "scan."),
                QStringLiteral("Add target"),
                QStringLiteral("Custom target folder name"),
                680,
                11,
                QStringLiteral("Edit custom target folder name:"),
                QString(),
                QStringLiteral("Protected names such as .git, .env, src, app, docs, Desktop, "
                               "Downloads, and system folders are ignored even if entered here.")};
    }
    return {"exclusion",
            QStringLiteral("exclusion"),
            QStringLiteral("Exclude folders from future scans. Type absolute paths, "
                           "workspace-relative paths, or simple folder names, then add them to the "
                           "locked list below. Exclusions are scan-only settings and never move or "
                           "delete files. Saved changes apply after you run a new scan."),
            QStringLiteral("Add exclusion"),
            QStringLiteral("Excluded path or folder name"),
            760,
            12,
            QStringLiteral("Edit exclusion path or folder name:"),
            QStringLiteral("Saved exclusions are numbered and locked against accidental in-place "
                           "edits. Select entries below to edit or remove them. Press Save "
                           "settings and run a new scan for changes to take effect."),
            QStringLiteral("Use exclusions for client folders, active work projects, or folders "
                           "you never want Clearvane to suggest. Absolute parent-folder exclusions "
                           "also apply to matching child paths on future scans.")};
}

}  // namespace

// A saved user list, numbered 1 … n; cells are not editable in place.
class UserListModel : public QAbstractTableModel {
  public:
    UserListModel(QString value_heading, QObject* parent)
        : QAbstractTableModel(parent), value_heading_(std::move(value_heading)) {}

    void set_values(const std::vector<std::string>& values) {
        // A full reset tells the view to drop its old rows, and the selection goes with them.
        // edit_selected() therefore selects its row again after a reload.
        beginResetModel();
        values_ = values;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A valid parent means the view is asking for children of a cell. A flat table has none,
        // so the answer is 0 there.
        return parent.isValid() ? 0 : static_cast<int>(values_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == Qt::DisplayRole) {
            // Column 0 shows the position counted from 1, so row 0 reads "1". The number is
            // computed, not stored, and the entries renumber themselves after a removal.
            return index.column() == 0
                       ? QVariant(index.row() + 1)
                       : QVariant(qtext(values_[static_cast<std::size_t>(index.row())]));
        }
        if (role == Qt::TextAlignmentRole && index.column() == 0) return Qt::AlignCenter;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? QStringLiteral("#") : value_heading_;
    }

  private:
    QString value_heading_;
    std::vector<std::string> values_;
};

// actions_ is moved into place before state_ is built from actions_.current_mode. Members are
// initialized in the order the header declares them, so actions_ must stay declared ahead of
// state_.
ScanSettingsWindow::ScanSettingsWindow(QWidget* main_window, DialogService& dialogs,
                                       const ScanSettingsValues& start, ScanSettingsActions actions)
    : QWidget(main_window, Qt::Window),
      dialogs_(dialogs),
      actions_(std::move(actions)),
      state_(std::make_unique<ScanSettingsState>(start, actions_.current_mode)) {
    // close() also deletes the window, so it must be created with new, and code that calls close()
    // should not use the window's members afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute turns
    // that on.
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("scan_settings_window"));
    setWindowTitle(QStringLiteral("Customize scan settings"));
    setMinimumSize(900, 660);
    apply_window_icon(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Customize scan settings"));
    set_style_class(heading, "dialog_heading");
    layout->addWidget(heading);
    layout->addWidget(styled_label(
        QStringLiteral(
            "Scan modes control how broad the read-only scan should be. Conservative (Lowest risk) "
            "is the lowest-impact starting point; Node modules only is a focused dependency-folder "
            "scan; Recommended and Comprehensive broaden coverage while keeping Clearvane's "
            "review-first safety model."),
        "muted", LABEL_WRAPPED));

    tabs_ = new QTabWidget();
    tabs_->setObjectName(QStringLiteral("scan_settings_tabs"));
    tabs_->setAccessibleName(QStringLiteral("Scan settings"));
    // The builders also fill members that later calls rely on: the built-in tab sets hint_ and the
    // rule maps, and the list tabs fill inputs_, views_ and models_.
    tabs_->addTab(build_categories_tab(), QStringLiteral("Scan categories"));
    tabs_->addTab(build_builtin_tab(), QStringLiteral("Built-in targets"));
    tabs_->addTab(build_list_tab(UserList::custom_targets), QStringLiteral("Custom targets"));
    tabs_->addTab(build_list_tab(UserList::exclusions), QStringLiteral("Exclusions"));
    layout->addWidget(tabs_, 1);

    auto* safety = new QLabel(QStringLiteral(
        "Safety reminder: scanning is read-only. Clearvane does not move anything until you "
        "select rows and approve the final preview."));
    safety->setObjectName(QStringLiteral("scan_settings_safety_note"));
    set_style_class(safety, "safety_note");
    safety->setWordWrap(true);
    layout->addWidget(safety);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    add_dialog_button(buttons, this, QStringLiteral("Use recommended"), "use_recommended_button",
                      [this] { use_recommended(); });
    buttons->addStretch(1);
    add_dialog_button(buttons, this, QStringLiteral("Cancel"), "cancel_button",
                      [this] { close(); });
    QPushButton* save = add_dialog_button(buttons, this, QStringLiteral("Save settings"),
                                          "save_settings_button", [this] { save_settings(); });
    set_style_class(save, "accent");
    layout->addLayout(buttons);

    // Has to follow the tab builders, since it writes to hint_ and the rule boxes. Until this call
    // the boxes have no checked state or details text from the working copies.
    refresh_builtin_targets();
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT, true);
    activateWindow();
    tabs_->setFocus(Qt::OtherFocusReason);
}

ScanSettingsWindow::~ScanSettingsWindow() = default;

// Lays out one row per category. Each row points straight at its bool in *state_, so the check box
// edits the working copy with no lookup by name.
QWidget* ScanSettingsWindow::build_categories_tab() {
    auto* page = new QWidget();
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(16);
    struct Row {
        bool* flag;
        const char* name;
        QString title;
        QString description;
    };
    const Row rows[] = {
        {&state_->include_low, "include_low_check",
         QStringLiteral("Generated caches, reports, and metadata"),
         QStringLiteral("Lowest-impact generated artifacts such as Python cache folders, compiled "
                        "bytecode, test/lint caches, coverage output, project OS metadata files "
                        "(.DS_Store, Thumbs.db), and CMake cache files.")},
        {&state_->include_review, "include_review_check",
         QStringLiteral("Rebuildable dependencies and build outputs"),
         QStringLiteral("Project folders that are usually recreated by package managers or build "
                        "tools, including node_modules, bower_components, .venv/venv, build, "
                        "dist, target, .gradle, vendor, bin/obj, .vs, and notebook checkpoints. "
                        "Review these before cleanup.")},
        {&state_->include_caution, "include_caution_check",
         QStringLiteral("Advanced/caution categories"),
         QStringLiteral("Optional caution-level project package-manager caches, temp folders, "
                        "and log categories for experienced users. These are off by default and "
                        "still require final preview approval.")},
    };
    int index = 0;
    for (const Row& row : rows) {
        auto* box = new QCheckBox(row.title);
        box->setObjectName(QString::fromLatin1(row.name));
        // Set before the signal is connected. A toggle at this point would call
        // refresh_builtin_targets() while hint_ is still null, because the built-in tab is built
        // after this one.
        box->setChecked(*row.flag);
        box->setAccessibleDescription(row.description);
        // The lambda needs its own copy of the pointer: rows and row are gone when a click
        // arrives, while the bool lives in state_ as long as the window does.
        bool* flag = row.flag;
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            *flag = on;
            // The built-in tab depends on the categories, so its boxes, details and hint are
            // brought up to date on each toggle.
            refresh_builtin_targets();
        });
        grid->addWidget(box, index, 0, Qt::AlignTop);
        QLabel* description = styled_label(row.description, "muted", LABEL_WRAPPED);
        description->setMaximumWidth(650);
        grid->addWidget(description, index, 1, Qt::AlignTop);
        ++index;
    }
    grid->setColumnStretch(1, 1);
    // index is now one past the last category. Giving that empty row the spare height keeps the
    // categories together at the top.
    grid->setRowStretch(index, 1);
    return page;
}

// Builds one section per artifact group, with a check box and a details label for each rule.
// Checked states and details are left blank here and filled in by refresh_builtin_targets(), which
// finds the widgets by rule key.
QWidget* ScanSettingsWindow::build_builtin_tab() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(styled_label(
        QStringLiteral(
            "This tab is mode-aware. Checked means a visible target is enabled for the current "
            "mode/category selection; it does not mean anything is selected for cleanup. "
            "Conservative (Lowest risk) shows lowest-impact generated targets only; Node modules "
            "only shows only node_modules; Recommended shows low-risk plus review-needed targets; "
            "Comprehensive also shows caution targets."),
        "muted", LABEL_WRAPPED));
    hint_ = new QLabel();
    hint_->setObjectName(QStringLiteral("builtin_hint"));
    set_style_class(hint_, "info_hint");
    hint_->setWordWrap(true);
    layout->addWidget(hint_);

    auto* content = new QWidget();
    content->setAttribute(Qt::WA_StyledBackground);
    set_style_class(content, "panel");
    auto* rules_layout = new QGridLayout(content);
    rules_layout->setContentsMargins(6, 6, 6, 6);
    rules_layout->setHorizontalSpacing(16);
    rules_layout->setVerticalSpacing(6);
    rules_layout->setColumnStretch(1, 1);
    // Counts grid rows across groups. A first group with three rules takes row 0 for its header, 1
    // for its summary and 2 to 4 for its rules, so the next header lands on row 5.
    int row = 0;
    for (const auto& [group, group_label] : ARTIFACT_GROUP_LABELS()) {
        std::vector<const CleanupRule*> members;
        // Collects the group's rules in the order of RULES(). The pointers are used after this
        // loop, so RULES() must refer to a collection that stays alive.
        for (const CleanupRule& rule : RULES()) {
            if (rule_artifact_group(rule) == group) members.push_back(&rule);
        }
        // A group with no rules would otherwise leave a heading and summary with nothing beneath
        // them.
        if (members.empty()) continue;
        auto* header = new QLabel(qtext(group_label));
        set_style_class(header, "section_heading");
        rules_layout->addWidget(header, row, 0, 1, 2);
        // Extra height sets a group apart from the one above it; the header in row 0 has nothing
        // above and needs none.
        if (row > 0) rules_layout->setRowMinimumHeight(row, 34);
        ++row;
        rules_layout->addWidget(
            styled_label(qtext(artifact_group_summary(group)), "muted", LABEL_WRAPPED), row++, 0, 1,
            2);
        for (const CleanupRule* rule : members) {
            auto* box = new QCheckBox(qtext(rule->label));
            box->setObjectName(QStringLiteral("rule_check_") + qtext(rule->key));
            const std::string key = rule->key;
            // clicked is sent for user action but not for setChecked(), so a redraw from the state
            // cannot come back as an edit. The key is captured by value because the local string
            // ends with this loop pass.
            connect(box, &QCheckBox::clicked, this, [this, key](bool checked) {
                state_->set_rule_checked(key, checked);
                refresh_builtin_targets();
            });
            auto* details = styled_label(QString(), "muted", LABEL_WRAPPED);
            details->setObjectName(QStringLiteral("rule_details_") + qtext(rule->key));
            rules_layout->addWidget(box, row, 0, Qt::AlignTop);
            rules_layout->addWidget(details, row, 1, Qt::AlignTop);
            // Registers both widgets under the rule's key. refresh_builtin_targets() skips a rule
            // that lacks either one.
            rule_boxes_[key] = box;
            rule_details_[key] = details;
            ++row;
        }
    }
    rules_layout->setRowStretch(row, 1);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("builtin_scroll"));
    scroll->setAccessibleName(QStringLiteral("Built-in targets"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    add_dialog_button(buttons, this, QStringLiteral("Deselect visible targets"),
                      "deselect_visible_button", [this] {
                          // Changes the working copy, not the boxes; the refresh after it makes
                          // the boxes follow. The restore button works the same way.
                          state_->deselect_visible_rules();
                          refresh_builtin_targets();
                      });
    add_dialog_button(buttons, this, QStringLiteral("Restore all built-in targets"),
                      "restore_targets_button", [this] {
                          state_->restore_all_rules();
                          refresh_builtin_targets();
                      });
    layout->addLayout(buttons);
    return page;
}

// Builds the tab for either list; which selects the texts, the object names and the extra check
// box for custom targets. The button lambdas capture which by value, so both tabs share the same
// handlers.
QWidget* ScanSettingsWindow::build_list_tab(UserList which) {
    const ListTexts texts = list_texts(which);
    const QString key = QString::fromLatin1(texts.key);
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    if (which == UserList::custom_targets) {
        auto* enabled =
            new QCheckBox(QStringLiteral("Enable custom project-local cleanup targets"));
        enabled->setObjectName(QStringLiteral("custom_targets_enabled_check"));
        // Set before connecting, so showing the stored value does not write it back. The toggle
        // changes the working copy alone and reaches the main window through save_settings().
        enabled->setChecked(state_->custom_targets_enabled);
        connect(enabled, &QCheckBox::toggled, this,
                [this](bool on) { state_->custom_targets_enabled = on; });
        layout->addWidget(enabled);
    }
    layout->addWidget(styled_label(texts.intro, "muted", LABEL_WRAPPED));

    auto* input_row = new QHBoxLayout();
    auto* input = new QPlainTextEdit();
    input->setObjectName(key + QStringLiteral("_input"));
    input->setAccessibleName(which == UserList::custom_targets
                                 ? QStringLiteral("Custom target folder names to add")
                                 : QStringLiteral("Exclusions to add"));
    input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lets Tab move on to the add button; by default a plain text editor would insert a tab
    // character instead.
    input->setTabChangesFocus(true);
    set_style_class(input, "text_box");
    // Room for two lines plus 14 pixels: with a line spacing of 16 that is 46. Longer input
    // scrolls inside the box.
    input->setFixedHeight(input->fontMetrics().lineSpacing() * 2 + 14);
    input_row->addWidget(input, 1);
    add_dialog_button(
        input_row, this, texts.add_button,
        which == UserList::custom_targets ? "add_target_button" : "add_exclusion_button",
        [this, which] { add_entries(which); });
    layout->addLayout(input_row);
    if (!texts.hint.isEmpty()) layout->addWidget(styled_label(texts.hint, "muted", LABEL_WRAPPED));

    // Parented to the window because setModel() does not take ownership. The models_ map holds
    // plain pointers and deletes nothing.
    auto* model = new UserListModel(texts.column, this);
    auto* view = new QTableView();
    view->setObjectName(key + QStringLiteral("_list"));
    view->setAccessibleName(texts.column);
    // The model must be attached before the header calls below, because columns 0 and 1 do not
    // exist in the header until then.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    const int row_height = view->fontMetrics().height() + 8;
    view->verticalHeader()->setDefaultSectionSize(row_height);
    view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    view->horizontalHeader()->resizeSection(0, 60);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Multiplying before dividing keeps the half row. With a row height of 24 and 11 rows this
    // gives 132 pixels, or five and a half rows, plus the header; 11 / 2 taken first would give
    // 120.
    view->setMinimumHeight(view->horizontalHeader()->sizeHint().height() +
                           row_height * texts.rows_tall / 2);
    layout->addWidget(view, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const bool targets = which == UserList::custom_targets;
    add_dialog_button(buttons, this, QStringLiteral("Edit selected"),
                      targets ? "edit_target_button" : "edit_exclusion_button",
                      [this, which] { edit_selected(which); });
    add_dialog_button(buttons, this, QStringLiteral("Remove selected"),
                      targets ? "remove_target_button" : "remove_exclusion_button",
                      [this, which] { remove_selected(which); });
    layout->addLayout(buttons);
    layout->addWidget(styled_label(texts.footer, "muted", LABEL_WRAPPED));

    // The three maps must be filled before reload_list(), which looks up models_[which] and calls
    // through the pointer without a null check.
    inputs_[which] = input;
    views_[which] = view;
    models_[which] = model;
    reload_list(which);
    return page;
}

// Copies the working list into the table model. It has to run after each change to the list,
// because the edit and remove handlers use table rows as positions in that list.
void ScanSettingsWindow::reload_list(UserList which) {
    models_[which]->set_values(state_->list(which));
}

// Makes the rule boxes, their details and the hint match the working copies. It runs at the end of
// construction and again after category, rule or bulk changes.
void ScanSettingsWindow::refresh_builtin_targets() {
    for (const RuleDisplay& rule : state_->refresh()) {
        // Looking up an unknown key with [] adds a null entry to the map, so a rule without
        // widgets is caught by the null test below and skipped.
        QCheckBox* box = rule_boxes_[rule.key];
        QLabel* details = rule_details_[rule.key];
        if (box == nullptr || details == nullptr) continue;
        // Keeps a redraw from sending the box's signals as if the user had changed it. The blocker
        // lasts for one loop pass, so each box gets its signals back at once.
        const QSignalBlocker block(box);
        box->setChecked(rule.shown);
        box->setEnabled(rule.checkable);
        details->setText(qtext(rule.details));
        box->setAccessibleDescription(details->text());
    }
    hint_->setText(qtext(state_->hint_text()));
}

// Passes the typed text to the state, which reports whether it gained entries. The new entries
// stay in this window's working copy until save_settings() hands them over.
void ScanSettingsWindow::add_entries(UserList which) {
    const QString label = list_texts(which).item_label;
    QPlainTextEdit* input = inputs_[which];
    switch (state_->add(which, input->toPlainText().toStdString())) {
        case ListAddResult::nothing_typed:
            dialogs_.show_info(this, QStringLiteral("Type one or more %1 first.").arg(label));
            return;
        case ListAddResult::nothing_new:
            dialogs_.show_warning(this, QStringLiteral("No new valid %1 entries were added. Check "
                                                       "for duplicates, protected names, or "
                                                       "invalid characters.")
                                            .arg(label));
            return;
        case ListAddResult::added:
            break;
    }
    reload_list(which);
    // Reached only when entries were added. The other two results return earlier and keep the
    // typed text, so the user can correct it.
    input->clear();
}

void ScanSettingsWindow::remove_selected(UserList which) {
    const QModelIndexList selected = views_[which]->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        dialogs_.show_info(this, QStringLiteral("Select one or more saved entries to remove."));
        return;
    }
    // Row numbers are gathered first and removed in one call. Removing them one at a time would
    // shift the later rows: after row 1 goes, the old row 3 is row 2.
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : selected) rows.push_back(static_cast<std::size_t>(index.row()));
    state_->remove_rows(which, rows);
    reload_list(which);
}

void ScanSettingsWindow::edit_selected(UserList which) {
    QModelIndexList selected = views_[which]->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        dialogs_.show_info(this, QStringLiteral("Select one saved entry to edit."));
        return;
    }
    // selectedRows() promises no order, so the rows are sorted to make the choice predictable.
    // With rows 4 and 1 selected, row 1 is the one edited.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const auto row = static_cast<std::size_t>(selected.first().row());
    const std::optional<QString> answer =
        dialogs_.ask_text(this, list_texts(which).edit_prompt, qtext(state_->list(which)[row]));
    // No value means the dialog was dismissed, which is different from an empty answer; that one
    // goes on to edit() to be judged.
    if (!answer) return;
    switch (state_->edit(which, row, answer->toStdString())) {
        case ListEditResult::invalid:
            dialogs_.show_warning(this, QStringLiteral("That entry is not valid for this list."));
            return;
        case ListEditResult::duplicate:
            dialogs_.show_warning(this, QStringLiteral("That entry already exists in this list."));
            return;
        case ListEditResult::changed:
            break;
    }
    reload_list(which);
    // The reload cleared the selection, so the row is selected again. This relies on the edited
    // entry keeping its position in the list.
    views_[which]->selectRow(static_cast<int>(row));
}

// Checks for an active category before collecting anything, so that failure leaves the window open
// with its edits intact. Otherwise the values go to the save callback and the window closes.
void ScanSettingsWindow::save_settings() {
    if (!state_->has_active_category()) {
        dialogs_.show_info(this, QStringLiteral("Select at least one active scan category."));
        return;
    }
    bool invalid_targets = false;
    // Text still sitting in the two input boxes is passed along too, so entries typed but not yet
    // added are considered in the values to save.
    const ScanSettingsValues values = state_->values_to_save(
        inputs_[UserList::custom_targets]->toPlainText().toStdString(),
        inputs_[UserList::exclusions]->toPlainText().toStdString(), &invalid_targets);
    // This warning does not stop the save: once it has been shown, the values are still handed
    // over and the window closes.
    if (invalid_targets) {
        dialogs_.show_warning(this, QStringLiteral("No valid custom target folder names were "
                                                   "found. Use folder names only, not full paths "
                                                   "or protected names."));
    }
    // Calling an empty std::function throws, so a missing callback is skipped. close() comes last
    // because it sets off the window's deletion.
    if (actions_.save) actions_.save(values);
    close();
}

// Leaves the working copies out of the call, so edits made in this window are dropped when it
// closes.
void ScanSettingsWindow::use_recommended() {
    if (actions_.use_recommended) actions_.use_recommended();
    close();
}

}  // namespace clearvane::ui
