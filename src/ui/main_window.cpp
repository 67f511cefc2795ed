/*
 * Runs the main window: its constructor wires the scan session and the cleanup and restore
 * controllers to it, and named actions carry the commands to menus and keys. Menu clicks run an
 * operation directly, while shortcut keys first pass a rule that looks at the focused widget.
 * Settings live in a store, but the workspace, age and size fields hold their own text until a
 * sync copies it in, so code that needs current values syncs first. Closing is refused while a
 * cleanup or restore runs; otherwise the settings are saved and the scan is cancelled. Secondary
 * windows receive values and callbacks from here.
 */
#include "ui/main_window.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "ui/about_window.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_progress_dialog.hpp"
#include "ui/csv_report.hpp"
#include "ui/insights_chart.hpp"
#include "ui/insights_window.hpp"
#include "ui/results_model.hpp"
#include "ui/safety_window.hpp"
#include "ui/scan_settings_window.hpp"
#include "ui/shortcuts.hpp"
#include "ui/shortcuts_window.hpp"
#include "ui/support_bundle_export.hpp"
#include "ui/theme.hpp"
#include "ui/update_check_window.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/cleanup_controller.hpp"
#include "ui_core/qt_text.hpp"
#include "ui_core/restore_controller.hpp"
#include "ui_core/worker_channel.hpp"

namespace clearvane::ui {

namespace {

// An action whose keys go through the window's shortcut rule: a key press reaches `route`
// with the key, while a click in a menu or on a button triggers the action as usual.
class ShortcutAction : public QAction {
  public:
    using Route = std::function<void(int key)>;
    ShortcutAction(const QString& text, QObject* parent, Route route)
        : QAction(text, parent), route_(std::move(route)) {}

  protected:
    // Handles the shortcut event itself and returns true, so QAction::event never sees it and
    // triggered is not emitted for a key press. Passing it on as well would run the operation a
    // second time, without the focus check. Other events keep their normal QAction handling.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            const auto* shortcut = static_cast<QShortcutEvent*>(event);
            // Takes the first combination of the sequence and drops its modifiers: Ctrl+F arrives
            // at the route as plain Qt::Key_F, which is the form run_shortcut compares against.
            route_(shortcut->key()[0].key());
            return true;
        }
        return QAction::event(event);
    }

  private:
    Route route_;
};

}  // namespace

// The order of the steps matters. The channel comes before the scan session, which is built on its
// link; the actions come before the menu, which looks them up by name; and the widgets must exist
// before stored settings are written into them. A null dialog service is replaced by the Qt one,
// so dialogs_ can be dereferenced without a check everywhere else.
ClearvaneApp::ClearvaneApp(std::shared_ptr<DialogService> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<QtDialogService>()),
      store_(SettingsStore::load()) {
    setWindowTitle(QStringLiteral("Clearvane - Developer Workspace Cleanup"));
    apply_main_window_geometry();
    apply_window_icon(this);
    load_brand_images();
    channel_ = new WorkerChannel(this);
    channel_->setObjectName(QStringLiteral("worker_channel"));
    connect(channel_, &WorkerChannel::dispatch_failed, this,
            [this](const QString& status) { set_status(status); });
    scan_ = std::make_unique<ScanSession>(channel_->link());
    scan_->on_progress([this](std::uint64_t folders, const std::string& current) {
        set_status(QStringLiteral("Scanning... ") + qtext(format_count(folders)) +
                   QStringLiteral(" folders checked. Current: ") + qtext(current));
    });
    scan_->on_finished([this](ScanOutcome outcome) { on_scan_finished(std::move(outcome)); });
    model_ = new ResultsModel(this);
    cleanup_ = new CleanupController(this);
    connect_cleanup_controller();
    restore_ = new RestoreController(this);
    connect_restore_controller();
    create_actions();
    build_menu();
    build_ui();
    apply_settings_to_widgets();
    bind_keyboard_shortcuts();
    // Shown as the last step, when the status label exists and no later part of the constructor
    // can replace the text.
    if (const std::string notice = take_settings_load_notice(); !notice.empty()) {
        set_status(qtext(notice));
    }
}

// Members such as scan_ are destroyed before the QObject base deletes its children, so the
// channel, a child of this window, is still there while the scan session that uses its link is
// torn down.
ClearvaneApp::~ClearvaneApp() = default;

void ClearvaneApp::apply_main_window_geometry() {
    std::optional<QSize> screen_size;
    // primaryScreen() is null when no screen is attached; the size then stays empty and
    // compute_main_window_geometry has to choose without it. The size passed is that of the full
    // screen, with taskbars and panels included.
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen_size = screen->size();
    const MainWindowGeometry geometry = compute_main_window_geometry(screen_size);
    setMinimumSize(geometry.min_width, geometry.min_height);
    setGeometry(geometry.x, geometry.y, geometry.width, geometry.height);
}

void ClearvaneApp::load_brand_images() {
    const QString path = qstring_from_path(resource_path("assets/clearvane_logo_header.png"));
    // A missing or unreadable file is not an error: the header image is left as a null pixmap and
    // startup goes on.
    if (!header_image_.load(path)) header_image_ = QPixmap();
}

// Syncs the fields before answering, so the caller sees what is typed now and not what was last
// saved. That is why this getter is not const. The result is a reference into the store, not a
// snapshot, so later edits show through it.
const UserSettings& ClearvaneApp::settings() {
    sync_settings_from_widgets();
    return store_.settings();
}

// Copies the stored values into the widgets, the reverse of sync_settings_from_widgets. A sync
// that ran before this would overwrite the loaded settings with whatever the fresh fields contain.
void ClearvaneApp::apply_settings_to_widgets() {
    const UserSettings& current = store_.settings();
    set_workspace_field(current.scan_root);
    {
        // Blocks the combo's signals so that showing the stored mode is not taken for a choice by
        // the user. The block ends with the braces, before the refresh calls below. findData gives
        // -1 for a mode the combo does not list, which clears the selection.
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentIndex(
            scan_mode_combo_->findData(static_cast<int>(store_.scan_mode())));
    }
    {
        const QSignalBlocker block_age(min_age_entry_);
        const QSignalBlocker block_size(min_size_entry_);
        min_age_entry_->setText(qtext(current.min_age_days));
        min_size_entry_->setText(qtext(current.min_size_mb));
    }
    refresh_saved_workspace_combo();
    update_scan_mode_ui();
}

// The fields the user edits in place live in their widgets until the settings are read.
void ClearvaneApp::sync_settings_from_widgets() {
    // With no entry field yet there is nothing to read, and the stored values stay as loaded. Only
    // this one pointer is tested, so the age and size fields must exist whenever it does.
    if (scan_root_entry_ == nullptr) return;
    UserSettings& edit = store_.edit();
    edit.scan_root = workspace_field_path();
    // Age and size are stored as the raw text, with no number check here; an empty or non-numeric
    // entry goes into the store unchanged.
    edit.min_age_days = min_age_entry_->text().toStdString();
    edit.min_size_mb = min_size_entry_->text().toStdString();
}

// Remembers the path both as its original bytes and as the text shown for it, so that
// workspace_field_path can tell an untouched field from an edited one. Both are set before
// setText, because that call emits textChanged and a listener may read the field at once.
void ClearvaneApp::set_workspace_field(const std::string& path) {
    workspace_exact_ = path;
    workspace_shown_ = qtext(path);
    scan_root_entry_->setText(workspace_shown_);
}

std::string ClearvaneApp::workspace_field_path() const {
    const QString text = scan_root_entry_->text();
    // While the field still shows the text put there, the original string is returned, so anything
    // the conversion to QString altered is not written back to the settings. Once the user changes
    // the text, the typed characters count; typing the shown text again brings back the original
    // string.
    return text == workspace_shown_ ? workspace_exact_ : text.toStdString();
}

// Lets exceptions through, because the callers treat failure differently: save_settings_reporting
// shows a dialog, while on_close ignores it so that the window can still close.
void ClearvaneApp::save_user_settings() {
    sync_settings_from_widgets();
    store_.save();
}

bool ClearvaneApp::save_settings_reporting() {
    try {
        save_user_settings();
        return true;
    } catch (const std::exception& error) {
        dialogs_->show_error(this,
                             QStringLiteral("Could not save settings:\n\n") + qtext(error.what()));
        return false;
    }
}

// Finds an action by the object name given in create_actions. The result is null for an unknown
// name, so a name changed there has to change in every lookup too, including the lists in
// build_menu.
QAction* ClearvaneApp::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

// One set of actions: the menus, the buttons and the shortcuts all trigger these. The
// shortcuts are application-wide, so they also work while a secondary window is active.
void ClearvaneApp::create_actions() {
    // Without keys the result is a plain QAction; with keys it is a ShortcutAction. The operation
    // is held twice: the key route runs it through run_shortcut, with its focus check and error
    // dialog, and the triggered signal runs it directly.
    auto make = [this](const QString& text, const char* name, std::function<void()> operation,
                       QList<QKeySequence> keys = {}) {
        QAction* result = nullptr;
        if (keys.isEmpty()) {
            result = new QAction(text, this);
        } else {
            result = new ShortcutAction(text, this, [this, operation](int key) {
                // The focus widget is read at the moment of the key press. As the keys are
                // application-wide, it may belong to a secondary window, and a text field there
                // holds the shortcut back just as one in this window does.
                run_shortcut(QApplication::focusWidget(), key, operation);
            });
            // The text already names the keys; a tab with nothing after it keeps menus from
            // repeating them in a second column.
            if (text.endsWith(QLatin1Char(')'))) result->setText(text + QLatin1Char('\t'));
            result->setShortcuts(keys);
            result->setShortcutContext(Qt::ApplicationShortcut);
            // Attaching the action to the window makes its keys work even if no menu holds it, as
            // with focus_filter_action, which build_menu does not add.
            addAction(result);
        }
        result->setObjectName(QString::fromLatin1(name));
        connect(result, &QAction::triggered, this, [operation] { operation(); });
        return result;
    };
    // The keys come from the table the shortcuts window lists, so the two cannot differ.
    const auto keys = [](ShortcutCommand command) {
        // Collects the keys of each table entry for the command, in table order. A command without
        // an entry yields an empty list, and make then creates an action with no shortcut.
        QList<QKeySequence> sequences;
        for (const KeyboardShortcut& shortcut : main_window_shortcuts()) {
            if (shortcut.command != command) continue;
            for (const QKeyCombination& combination : shortcut.keys) sequences << combination;
        }
        return sequences;
    };
    make(
        QStringLiteral("Scan workspace (Ctrl+R / F5)"), "scan_action", [this] { start_scan(); },
        keys(ShortcutCommand::scan));
    make(
        QStringLiteral("Browse workspace... (Ctrl+O)"), "browse_action", [this] { browse(); },
        keys(ShortcutCommand::browse));
    make(QStringLiteral("Save current workspace"), "save_workspace_action",
         [this] { save_current_workspace(); });
    make(QStringLiteral("Scan settings..."), "scan_settings_action",
         [this] { open_scan_settings(); });
    make(
        QStringLiteral("Export Scan Report... (Ctrl+E)"), "export_csv_action",
        [this] { export_csv(); }, keys(ShortcutCommand::export_report));
    make(QStringLiteral("Open log folder"), "open_logs_action", [this] { open_logs_folder(); });
    make(QStringLiteral("Open cleanup manifest folder"), "open_manifests_action",
         [this] { open_manifests_folder(); });
    make(QStringLiteral("Restore a cleanup run..."), "restore_action",
         [this] { open_restore_window(); });
    make(QStringLiteral("Open ") + recycle_bin_text(), "open_recycle_bin_action",
         [this] { open_recycle_bin(); });
    make(QStringLiteral("Save settings"), "save_settings_action",
         [this] { save_settings_reporting(); });
    // Exit goes through close(), so it meets the same checks in closeEvent as the window's own
    // close button.
    make(QStringLiteral("Exit"), "exit_action", [this] { close(); });
    make(
        QStringLiteral("Scan analysis (Ctrl+I)"), "insights_action", [this] { open_insights(); },
        keys(ShortcutCommand::open_insights));
    make(
        QStringLiteral("Activity log (Ctrl+G)"), "activity_log_action",
        [this] { open_activity_log(); }, keys(ShortcutCommand::open_activity_log));
    make(QStringLiteral("Safety Center"), "safety_action", [this] { open_safety(); });
    make(QStringLiteral("Check for Updates"), "update_check_action",
         [this] { open_update_check(); });
    make(QStringLiteral("Export Support Bundle..."), "support_bundle_action",
         [this] { export_support_bundle(); });
    make(QStringLiteral("Keyboard Shortcuts"), "shortcuts_action", [this] { open_shortcuts(); });
    make(QStringLiteral("About Clearvane"), "about_action", [this] { open_about(); });
    make(
        QStringLiteral("Focus results filter"), "focus_filter_action", [this] { focus_filter(); },
        keys(ShortcutCommand::focus_filter));
    make(
        QStringLiteral("Select All"), "select_all_action", [this] { toggle_all_visible(); },
        keys(ShortcutCommand::toggle_all_visible));
    make(
        QStringLiteral("Select All Low Risk"), "select_low_action",
        [this] { toggle_by_risk(RiskLevel::low); }, keys(ShortcutCommand::toggle_low_risk));
    make(
        QStringLiteral("Select All Review Needed"), "select_review_action",
        [this] { toggle_by_risk(RiskLevel::review); }, keys(ShortcutCommand::toggle_review_needed));
    make(
        QStringLiteral("Preview selected cleanup"), "cleanup_action", [this] { start_cleanup(); },
        keys(ShortcutCommand::preview_cleanup));
    // This action and the ones after it pass no keys. The space bar that marks a row is bound to
    // the table in bind_keyboard_shortcuts instead.
    make(QStringLiteral("Toggle selection"), "toggle_row_action",
         [this] { toggle_selected_row(); });
    make(QStringLiteral("Open parent folder"), "open_path_action",
         [this] { open_selected_path(); });
    make(QStringLiteral("Copy Path"), "copy_path_action", [this] { copy_selected_path(); });
    make(QStringLiteral("Exclude this path from future scans"), "exclude_path_action",
         [this] { exclude_selected_path(); });
}

void ClearvaneApp::build_menu() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name) {
        QAction* shared = action(name);
        menu->addAction(shared);
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("file_menu"));
    for (const char* name : {"scan_action", "browse_action", "save_workspace_action",
                             "scan_settings_action", "export_csv_action"}) {
        add(file, name);
    }
    file->addSeparator();
    for (const char* name : {"open_logs_action", "open_manifests_action", "restore_action",
                             "open_recycle_bin_action", "save_settings_action"}) {
        add(file, name);
    }
    file->addSeparator();
    add(file, "exit_action");

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    add(view, "insights_action");
    add(view, "activity_log_action");

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    add(help, "safety_action");
    add(help, "update_check_action");
    add(help, "support_bundle_action");
    // A separate action because it needs its own label; it opens the same window as
    // scan_settings_action in the File menu.
    QAction* customize = help->addAction(QStringLiteral("Customize scan settings"));
    connect(customize, &QAction::triggered, this, [this] { open_scan_settings(); });
    add(help, "shortcuts_action");
    add(help, "about_action");
}

// The actions carry the application-wide keys (create_actions); the results table marks a
// row by the space bar and by a click in the Select column.
void ClearvaneApp::bind_keyboard_shortcuts() {
    bind_row_marking(tree_, static_cast<int>(Column::selected),
                     [this](int row) { toggle_item(row); });
}

// Tells whether the focused widget takes typed input, so that a shortcut does not act on the
// results while the user edits text or picks from a list. The casts also match subclasses. With no
// focused widget the shortcut is allowed.
bool ClearvaneApp::shortcut_ignored_widget(const QWidget* widget) {
    if (widget == nullptr) return false;
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr;
}

bool ClearvaneApp::run_shortcut(QWidget* receiver, int key, const std::function<void()>& action) {
    // Key F is exempt, so the filter can be focused from inside another text field. With the focus
    // in a line edit, Ctrl+F goes on to the action, while Ctrl+R stops here and returns false.
    if (key != Qt::Key_F && shortcut_ignored_widget(receiver)) return false;
    try {
        // The action runs inside a Qt event handler, which exceptions must not leave, so a failure
        // becomes a dialog. The key still counts as handled and the result is true.
        action();
    } catch (const std::exception& error) {
        dialogs_->show_error(this,
                             QStringLiteral("Shortcut action failed:\n\n") + qtext(error.what()));
    }
    return true;
}

void ClearvaneApp::focus_filter() {
    search_entry_->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old filter text lets the first typed character replace it.
    search_entry_->selectAll();
    set_status(QStringLiteral("Results filter focused. Type to narrow the current scan."));
}

bool ClearvaneApp::cleanup_running() const {
    return cleanup_ != nullptr && cleanup_->running();
}

bool ClearvaneApp::restore_running() const {
    return restore_ != nullptr && restore_->running();
}

// Decides whether the window may close. The checks for running work come before the save, so a
// refused close writes no settings. Its only lasting effect is that save; closeEvent does the
// rest.
bool ClearvaneApp::on_close() {
    if (cleanup_running()) {
        dialogs_->show_info(
            this, QStringLiteral("Cleanup is in progress. Please keep Clearvane open until the "
                                 "cleanup summary appears. You may minimize the window while "
                                 "cleanup runs."));
        return false;
    }
    if (restore_running()) {
        dialogs_->show_info(
            this, QStringLiteral("Restore is in progress. Please keep Clearvane open until the "
                                 "restore summary appears. You may minimize the window while the "
                                 "restore runs."));
        return false;
    }
    try {
        save_user_settings();
    } catch (const std::exception&) {
        // A failed save never keeps the window open.
    }
    return true;
}

void ClearvaneApp::closeEvent(QCloseEvent* event) {
    if (on_close()) {
        // Cancels the scan only once the close is certain; a close refused because of a cleanup or
        // restore leaves the scan session alone.
        scan_->cancel();
        event->accept();
    } else {
        event->ignore();
    }
}

void ClearvaneApp::open_insights() {
    // Prefers the root of the last scan, because the field may have been edited since and the
    // candidates would then be shown under the wrong workspace. The field text is used only when
    // no scan root is recorded.
    const QString workspace = last_scan_root_ ? qtext(*last_scan_root_) : scan_root_entry_->text();
    new InsightsWindow(this, all_items(), workspace, store_.scan_mode());
}
void ClearvaneApp::open_activity_log() {
    auto* window = new ActivityLogWindow(this, *dialogs_, [this] { open_logs_folder(); });
    add_restore_action(*window);
}
void ClearvaneApp::open_safety() {
    new SafetyWindow(this);
}
void ClearvaneApp::open_update_check() {
    auto* window = new UpdateCheckWindow(this, *dialogs_);
    window->show();
    window->raise();
    window->activateWindow();
}
void ClearvaneApp::open_about() {
    new AboutWindow(this, *dialogs_);
}
void ClearvaneApp::open_shortcuts() {
    new ShortcutsWindow(this);
}
void ClearvaneApp::open_scan_settings() {
    // Goes through settings() so that pending field edits reach the store first. The window then
    // gets copies of the values, and its changes come back only through the save callback.
    const UserSettings& current = settings();
    ScanSettingsValues start;
    start.include_low = current.include_low;
    start.include_review = current.include_review;
    start.include_caution = current.include_caution;
    start.custom_targets_enabled = current.custom_targets_enabled;
    start.custom_target_names = current.custom_target_names;
    start.exclude_entries = current.exclude_entries;
    start.disabled_builtin_rule_keys = current.disabled_builtin_rule_keys;
    ScanSettingsActions actions;
    // A callback and not a fixed value, so the window can ask for the mode in force at that
    // moment, even if it changed after the window opened.
    actions.current_mode = [this] { return store_.scan_mode(); };
    actions.save = [this](const ScanSettingsValues& values) { save_scan_settings(values); };
    actions.use_recommended = [this] { use_recommended_scan_mode(); };
    new ScanSettingsWindow(this, *dialogs_, start, std::move(actions));
}

void ClearvaneApp::save_scan_settings(const ScanSettingsValues& values) {
    UserSettings& edit = store_.edit();
    edit.custom_targets_enabled = values.custom_targets_enabled;
    edit.custom_target_names = values.custom_target_names;
    edit.exclude_entries = values.exclude_entries;
    edit.disabled_builtin_rule_keys = values.disabled_builtin_rule_keys;
    // The three include flags are not assigned to the store here like the fields above; they go
    // through set_custom_scan_options, after those fields are in place.
    set_custom_scan_options(values.include_low, values.include_review, values.include_caution);
    set_status(QStringLiteral(
        "Scan settings saved. Run a new scan to apply custom targets or exclusions."));
}

void ClearvaneApp::use_recommended_scan_mode() {
    {
        // With the combo's signals blocked, the mode is set just once, by the explicit
        // choose_scan_mode call below, and not also by a change handler.
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentIndex(
            scan_mode_combo_->findData(static_cast<int>(ScanMode::recommended)));
    }
    store_.choose_scan_mode(ScanMode::recommended);
    update_scan_mode_ui();
    // This saves the workspace, age and size fields too, since saving syncs them first. If it
    // fails, the user sees the error dialog, but the mode in memory stays recommended and the
    // filter is still applied.
    save_settings_reporting();
    apply_filter();
    set_status(
        QStringLiteral("Recommended scan mode restored. Built-in target choices, custom "
                       "targets, and exclusions were left unchanged."));
}
void ClearvaneApp::export_csv() {
    // The verdict is asked for the root that was last scanned, not for the text now in the
    // workspace field, so it belongs to the same scan as the items. Before any scan it is asked
    // with no path.
    export_scan_report(this, *dialogs_, all_items(),
                       cleanup_time_verdict(last_scan_root_ ? std::optional<std::filesystem::path>(
                                                                  path_from_text(*last_scan_root_))
                                                            : std::nullopt),
                       [this](const QString& text) { set_status(text); });
}

void ClearvaneApp::export_support_bundle() {
    // The ui:: prefix is needed: inside the class the plain name finds this member function, which
    // hides the free function of the same name.
    ui::export_support_bundle(this, *dialogs_, support_bundle_snapshot(),
                              [this](const QString& text) { set_status(text); });
}

void ClearvaneApp::open_logs_folder() {
    try {
        dialogs_->open_folder(logs_dir());
    } catch (const std::exception& error) {
        dialogs_->show_error(
            this, QStringLiteral("Could not open log folder:\n\n") + qtext(error.what()));
    }
}

void ClearvaneApp::open_manifests_folder() {
    try {
        dialogs_->open_folder(manifests_dir());
    } catch (const std::exception& error) {
        dialogs_->show_error(this, QStringLiteral("Could not open cleanup manifest folder:\n\n") +
                                       qtext(error.what()));
    }
}

void ClearvaneApp::open_recycle_bin() {
    // The try block also covers finding or creating the folder, so a Trash directory that cannot
    // be made ends in the same dialog as a folder that cannot be opened.
    try {
        if (is_windows()) {
            dialogs_->open_shell_location(QStringLiteral("shell:RecycleBinFolder"));
        } else {
            // Someone who never deleted anything has no Trash folder yet.
            dialogs_->open_folder(ensure_desktop_trash_files_dir());
        }
    } catch (const std::exception& error) {
        dialogs_->show_error(this, QStringLiteral("Could not open the Recycle Bin/Trash:\n\n") +
                                       qtext(error.what()));
    }
}

// Replaces the previous text at once, with no queue or timeout, so when several steps report in a
// row only the last message stays visible. The label must already exist.
void ClearvaneApp::set_status(const QString& text) {
    status_label_->setText(text);
}

}  // namespace clearvane::ui
