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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/scan_modes.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "ui/about_window.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_controller.hpp"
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

namespace clearvane::ui {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ClearvaneApp::ClearvaneApp(std::shared_ptr<DialogService> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<QtDialogService>()),
      cancel_event_(std::make_shared<std::atomic<bool>>(false)),
      result_queue_(std::make_shared<ResultQueue>()) {
    setWindowTitle(QStringLiteral("Clearvane - Developer Workspace Cleanup"));
    _apply_main_window_geometry();
    _set_icon();
    _load_brand_images();
    model_ = new ResultsModel(this);
    cleanup_ = new CleanupController(this);
    _connect_cleanup_controller();
    _build_menu();
    _build_ui();
    _apply_settings(_load_user_settings());
    _bind_keyboard_shortcuts();
    if (const std::string notice = take_settings_load_notice(); !notice.empty()) {
        set_status(qtext(notice));
    }

    poll_timer_.setSingleShot(true);
    poll_timer_.setInterval(150);
    connect(&poll_timer_, &QTimer::timeout, this, &ClearvaneApp::_process_queue);
    poll_timer_.start();
}

ClearvaneApp::~ClearvaneApp() {
    // A running scan worker sees the flag and ends; it only holds shared copies.
    cancel_event_->store(true);
    qApp->removeEventFilter(this);
}

void ClearvaneApp::_apply_main_window_geometry() {
    std::optional<QSize> screen_size;
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen_size = screen->size();
    const MainWindowGeometry geometry = compute_main_window_geometry(screen_size);
    setMinimumSize(geometry.min_width, geometry.min_height);
    setGeometry(geometry.x, geometry.y, geometry.width, geometry.height);
}

void ClearvaneApp::_set_icon() {
    apply_window_icon(this);
}

void ClearvaneApp::_load_brand_images() {
    const QString path = qtext(path_to_text(resource_path("assets/clearvane_logo_header.png")));
    if (!header_image_.load(path)) header_image_ = QPixmap();
}

UserSettings ClearvaneApp::_load_user_settings() const {
    return load_user_settings();
}

void ClearvaneApp::_apply_settings(const UserSettings& settings) {
    scan_root_entry_->setText(qtext(settings.scan_root));
    include_low = settings.include_low;
    include_review = settings.include_review;
    include_caution = settings.include_caution;
    confirm_before_cleanup = settings.confirm_before_cleanup;
    auto_select_low = false;
    custom_targets_enabled = settings.custom_targets_enabled;
    saved_workspaces = settings.saved_workspaces;
    custom_target_names = settings.custom_target_names;
    exclude_entries = settings.exclude_entries;
    disabled_builtin_rule_keys = settings.disabled_builtin_rule_keys;
    {
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentText(qtext(normalize_scan_mode(settings.scan_mode)));
    }
    {
        const QSignalBlocker block_age(min_age_entry_);
        const QSignalBlocker block_size(min_size_entry_);
        min_age_entry_->setText(qtext(settings.min_age_days));
        min_size_entry_->setText(qtext(settings.min_size_mb));
    }
    _refresh_saved_workspace_combo();
    _update_scan_mode_ui();
}

UserSettings ClearvaneApp::_current_settings() const {
    UserSettings settings;
    settings.scan_root = scan_root_entry_->text().toStdString();
    settings.include_low = include_low;
    settings.include_review = include_review;
    settings.include_caution = include_caution;
    settings.confirm_before_cleanup = confirm_before_cleanup;
    settings.scan_mode = scan_mode();
    settings.min_age_days = min_age_entry_->text().toStdString();
    settings.min_size_mb = min_size_entry_->text().toStdString();
    settings.saved_workspaces = saved_workspaces;
    settings.custom_targets_enabled = custom_targets_enabled;
    settings.custom_target_names = custom_target_names;
    settings.exclude_entries = exclude_entries;
    settings.disabled_builtin_rule_keys = disabled_builtin_rule_keys;
    return settings;
}

void ClearvaneApp::_save_user_settings() {
    ++settings_write_count_;
    save_user_settings(_current_settings());
}

bool ClearvaneApp::_save_settings_reporting() {
    try {
        _save_user_settings();
        return true;
    } catch (const std::exception& error) {
        dialogs_->show_error(this,
                             QStringLiteral("Could not save settings:\n\n") + qtext(error.what()));
        return false;
    }
}

std::string ClearvaneApp::scan_mode() const {
    return scan_mode_combo_ != nullptr ? scan_mode_combo_->currentText().toStdString()
                                       : DEFAULT_SCAN_MODE;
}

void ClearvaneApp::_build_menu() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("file_menu"));
    add(file, QStringLiteral("Scan workspace (Ctrl+R / F5)"), [this] { _start_scan(); });
    add(file, QStringLiteral("Browse workspace... (Ctrl+O)"), [this] { _browse(); });
    add(file, QStringLiteral("Save current workspace"), [this] { _save_current_workspace(); });
    add(file, QStringLiteral("Scan settings..."), [this] { _open_scan_settings(); });
    add(file, QStringLiteral("Export Scan Report... (Ctrl+E)"), [this] { _export_csv(); });
    file->addSeparator();
    add(file, QStringLiteral("Open log folder"), [this] { _open_logs_folder(); });
    add(file, QStringLiteral("Open cleanup manifest folder"), [this] { _open_manifests_folder(); });
    add(file, QStringLiteral("Restore a cleanup run..."), [this] { _open_restore_window(); });
    add(file, QStringLiteral("Open Recycle Bin"), [this] { _open_recycle_bin(); });
    add(file, QStringLiteral("Save settings"), [this] { _save_settings_reporting(); });
    file->addSeparator();
    add(file, QStringLiteral("Exit"), [this] { close(); });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    add(view, QStringLiteral("Scan analysis (Ctrl+I)"), [this] { _open_insights(); });
    add(view, QStringLiteral("Activity log (Ctrl+G)"), [this] { _open_activity_log(); });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("Safety Center"), [this] { _open_safety(); });
    add(help, QStringLiteral("Check for Updates"), [this] { _open_update_check(); });
    add(help, QStringLiteral("Export Support Bundle..."), [this] { _export_support_bundle(); });
    add(help, QStringLiteral("Customize scan settings"), [this] { _open_scan_settings(); });
    add(help, QStringLiteral("Keyboard Shortcuts"), [this] { _open_shortcuts(); });
    add(help, QStringLiteral("About Clearvane"), [this] { _open_about(); });
}

// One application-wide filter: the shortcuts, and the Select column's clicks and the space
// bar of the table.
void ClearvaneApp::_bind_keyboard_shortcuts() {
    qApp->installEventFilter(this);
}

bool ClearvaneApp::_shortcut_ignored_widget(const QWidget* widget) {
    if (widget == nullptr) return false;
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr;
}

bool ClearvaneApp::_run_shortcut(QWidget* receiver, int key, const std::function<void()>& action) {
    if (key != Qt::Key_F && _shortcut_ignored_widget(receiver)) return false;
    try {
        action();
    } catch (const std::exception& error) {
        dialogs_->show_error(this,
                             QStringLiteral("Shortcut action failed:\n\n") + qtext(error.what()));
    }
    return true;
}

bool ClearvaneApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key its first receiver ignores travels on to that receiver's parents; the
        // shortcut decision belongs to the first receiver alone.
        const bool propagated = event == last_key_event_ && last_key_receiver_ != nullptr &&
                                widget != last_key_receiver_ &&
                                widget->isAncestorOf(last_key_receiver_);
        if (!propagated) {
            last_key_event_ = event;
            last_key_receiver_ = widget;
        }
        if (!propagated && widget->window() == this) {
            auto* key_event = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods =
                key_event->modifiers() &
                (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
            const int key = key_event->key();
            const std::optional<ShortcutCommand> command =
                shortcut_command_for(QKeyCombination(mods, Qt::Key(key)), false);
            if (command) return _run_shortcut(widget, key, _shortcut_action(*command));
        }
    }
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        shortcut_command_for(static_cast<QKeyEvent*>(event)->keyCombination(), true) ==
            ShortcutCommand::toggle_row) {
        _toggle_selected_row();
        return true;
    }
    if (tree_ != nullptr && watched == tree_->viewport() &&
        event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = tree_->indexAt(mouse->position().toPoint());
            // Only the check-box column marks; the press still highlights the row.
            if (index.isValid() && index.column() == static_cast<int>(Column::selected)) {
                tree_->selectRow(index.row());
                _toggle_item(index.row());
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

std::function<void()> ClearvaneApp::_shortcut_action(ShortcutCommand command) {
    switch (command) {
        case ShortcutCommand::browse:
            return [this] { _browse(); };
        case ShortcutCommand::scan:
            return [this] { _start_scan(); };
        case ShortcutCommand::focus_filter:
            return [this] { _focus_filter(); };
        case ShortcutCommand::toggle_row:
            return [this] { _toggle_selected_row(); };
        case ShortcutCommand::toggle_all_visible:
            return [this] { _toggle_all_visible(); };
        case ShortcutCommand::toggle_low_risk:
            return [this] { _toggle_by_risk(LOW_RISK); };
        case ShortcutCommand::toggle_review_needed:
            return [this] { _toggle_by_risk(REVIEW_RISK); };
        case ShortcutCommand::preview_cleanup:
            return [this] { _start_cleanup(); };
        case ShortcutCommand::export_report:
            return [this] { _export_csv(); };
        case ShortcutCommand::open_insights:
            return [this] { _open_insights(); };
        case ShortcutCommand::open_activity_log:
            return [this] { _open_activity_log(); };
    }
    return {};
}

void ClearvaneApp::_focus_filter() {
    search_entry_->setFocus(Qt::ShortcutFocusReason);
    search_entry_->selectAll();
    set_status(QStringLiteral("Results filter focused. Type to narrow the current scan."));
}

bool ClearvaneApp::_cleanup_running() const {
    return cleanup_ != nullptr && cleanup_->running();
}

bool ClearvaneApp::_on_close() {
    if (_cleanup_running()) {
        dialogs_->show_info(
            this, QStringLiteral("Cleanup is in progress. Please keep Clearvane open until the "
                                 "cleanup summary appears. You may minimize the window while "
                                 "cleanup runs."));
        return false;
    }
    try {
        _save_user_settings();
    } catch (const std::exception&) {
        // A failed save never keeps the window open.
    }
    return true;
}

void ClearvaneApp::closeEvent(QCloseEvent* event) {
    if (_on_close()) {
        cancel_event_->store(true);
        event->accept();
    } else {
        event->ignore();
    }
}

void ClearvaneApp::_open_insights() {
    const QString workspace = last_scan_root_ ? qtext(*last_scan_root_) : scan_root_entry_->text();
    new InsightsWindow(this, all_items(), workspace, qtext(scan_mode()));
}
void ClearvaneApp::_open_activity_log() {
    auto* window = new ActivityLogWindow(this, *dialogs_, [this] { _open_logs_folder(); });
    _add_restore_action(*window);
}
void ClearvaneApp::_open_safety() {
    new SafetyWindow(this);
}
void ClearvaneApp::_open_update_check() {
    auto* window = new UpdateCheckWindow(this, *dialogs_);
    window->show();
    window->raise();
    window->activateWindow();
}
void ClearvaneApp::_open_about() {
    new AboutWindow(this, *dialogs_);
}
void ClearvaneApp::_open_shortcuts() {
    new ShortcutsWindow(this);
}
void ClearvaneApp::_open_scan_settings() {
    ScanSettingsValues start;
    start.include_low = include_low;
    start.include_review = include_review;
    start.include_caution = include_caution;
    start.custom_targets_enabled = custom_targets_enabled;
    start.custom_target_names = custom_target_names;
    start.exclude_entries = exclude_entries;
    start.disabled_builtin_rule_keys = disabled_builtin_rule_keys;
    ScanSettingsActions actions;
    actions.current_mode = [this] { return scan_mode(); };
    actions.save = [this](const ScanSettingsValues& values) { _save_scan_settings(values); };
    actions.use_recommended = [this] { _use_recommended_scan_mode(); };
    new ScanSettingsWindow(this, *dialogs_, start, std::move(actions));
}

void ClearvaneApp::_save_scan_settings(const ScanSettingsValues& values) {
    custom_targets_enabled = values.custom_targets_enabled;
    custom_target_names = values.custom_target_names;
    exclude_entries = values.exclude_entries;
    disabled_builtin_rule_keys = values.disabled_builtin_rule_keys;
    _set_custom_scan_options(values.include_low, values.include_review, values.include_caution);
    set_status(QStringLiteral(
        "Scan settings saved. Run a new scan to apply custom targets or exclusions."));
}

void ClearvaneApp::_use_recommended_scan_mode() {
    {
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentText(qtext(SCAN_MODE_RECOMMENDED));
    }
    _apply_scan_mode_preset(SCAN_MODE_RECOMMENDED);
    auto_select_low = false;
    _update_scan_mode_ui();
    _save_settings_reporting();
    _apply_filter();
    set_status(
        QStringLiteral("Recommended scan mode restored. Built-in target choices, custom "
                       "targets, and exclusions were left unchanged."));
}
void ClearvaneApp::_export_csv() {
    export_scan_report(this, *dialogs_, all_items(),
                       cleanup_time_verdict(last_scan_root_ ? std::optional<std::filesystem::path>(
                                                                  path_from_text(*last_scan_root_))
                                                            : std::nullopt),
                       [this](const QString& text) { set_status(text); });
}

void ClearvaneApp::_export_support_bundle() {
    export_support_bundle(this, *dialogs_, _support_bundle_snapshot(),
                          [this](const QString& text) { set_status(text); });
}

void ClearvaneApp::_open_logs_folder() {
    try {
        dialogs_->open_folder(logs_dir());
    } catch (const std::exception& error) {
        dialogs_->show_error(
            this, QStringLiteral("Could not open log folder:\n\n") + qtext(error.what()));
    }
}

void ClearvaneApp::_open_manifests_folder() {
    try {
        dialogs_->open_folder(manifests_dir());
    } catch (const std::exception& error) {
        dialogs_->show_error(this, QStringLiteral("Could not open cleanup manifest folder:\n\n") +
                                       qtext(error.what()));
    }
}

void ClearvaneApp::_open_recycle_bin() {
    try {
        if (is_windows()) {
            dialogs_->open_shell_location(QStringLiteral("shell:RecycleBinFolder"));
        } else {
            const std::filesystem::path files = desktop_trash_files_dir();
            if (files.empty()) throw std::runtime_error("No home folder is known for this user.");
            // Someone who never deleted anything has no Trash folder yet; make it the way
            // a file manager does on first use (private to the user), then open it.
            std::error_code error;
            const std::filesystem::path trash = files.parent_path();
            const bool had_trash = std::filesystem::is_directory(trash, error);
            if (!std::filesystem::is_directory(files, error)) {
                std::filesystem::create_directories(files, error);
                if (error) {
                    throw std::runtime_error(path_to_text(files) + ": " + error.message());
                }
                std::filesystem::permissions(files, std::filesystem::perms::owner_all, error);
                if (!had_trash) {
                    std::filesystem::permissions(trash, std::filesystem::perms::owner_all, error);
                }
            }
            dialogs_->open_folder(files);
        }
    } catch (const std::exception& error) {
        dialogs_->show_error(this, QStringLiteral("Could not open the Recycle Bin/Trash:\n\n") +
                                       qtext(error.what()));
    }
}

QString ClearvaneApp::status_text() const {
    return status_label_->text();
}

void ClearvaneApp::set_status(const QString& text) {
    status_label_->setText(text);
}

}  // namespace clearvane::ui
