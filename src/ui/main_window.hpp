#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "cleanup/run.hpp"
#include "core/records.hpp"
#include "scanner/walk.hpp"
#include "storage/settings.hpp"
#include "storage/support_bundle.hpp"
#include "ui/dialog_service.hpp"
#include "ui/result_queue.hpp"
#include "ui/results_filter.hpp"
#include "ui/scan_settings_state.hpp"
#include "ui/shortcuts.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace clearvane::ui {

class CleanupCompleteDialog;
class RestoreDialog;
class ActivityLogWindow;
class CleanupController;
class CleanupProgressDialog;
class MiniInsightsChart;
class ResultsModel;

inline const QString INITIAL_STATUS =
    "Choose a workspace and run a safe scan. Scanning never changes files.";
inline const QString INITIAL_DETAIL =
    "Select an item to see why it was flagged and how Clearvane classifies it.";
inline const QString INITIAL_GUIDANCE =
    "1. Scan workspace \u2192 2. Review candidates \u2192 3. Preview cleanup. Nothing moves until "
    "you approve the final preview.";

// The application window: owns the settings, the scan results, the scan worker's handles
// and the result queue for the life of the process.
class ClearvaneApp : public QMainWindow {
    Q_OBJECT
  public:
    using QueueHandler = std::function<void(const QueueMessage&)>;
    // The walk the scan worker runs; tests put a controllable one in its place.
    using ScanFunction = std::function<std::vector<CleanupItem>(
        const std::filesystem::path&, const std::set<std::string>&, const CancelFlag&,
        const ProgressCallback&, const ScanOptions&)>;

    explicit ClearvaneApp(std::shared_ptr<DialogService> dialogs = nullptr,
                          QWidget* parent = nullptr);
    ~ClearvaneApp() override;

    // Shell.
    void _apply_main_window_geometry();
    void _focus_filter();
    bool _cleanup_running() const;
    // True when the window may close (settings saved); false when a cleanup holds it open.
    bool _on_close();
    void _open_insights();
    void _open_activity_log();
    void _open_safety();
    void _open_update_check();
    void _open_about();
    void _open_shortcuts();
    void _open_logs_folder();
    void _open_manifests_folder();
    void _open_recycle_bin();
    void _export_support_bundle();
    // What a support bundle records about the window's state.
    SupportBundleSnapshot _support_bundle_snapshot();
    void _export_csv();

    // Cleanup run.
    void _start_cleanup();
    void _update_cleanup_progress(std::uint64_t current, std::uint64_t total,
                                  const QString& path_text, const QString& stage = {});
    void _finish_cleanup(const CleanupFinishSummary& summary, const QString& unexpected_error = {});
    CleanupController* cleanup_controller() const { return cleanup_; }
    CleanupProgressDialog* cleanup_progress_dialog() const;
    // The summary window of the latest run while it is open.
    CleanupCompleteDialog* last_cleanup_complete_dialog() const;

    // Restore: the runs of the manifests folder, the given manifest's run shown first.
    void _open_restore_window(const QString& manifest_json = {});
    // "Restore items..." under the activity log's detail, for a cleanup event with a manifest.
    void _add_restore_action(ActivityLogWindow& window);
    // The restore window opened last while it is open.
    RestoreDialog* last_restore_dialog() const;
    // Runs a keyboard shortcut's operation with the text-field rule; true when consumed.
    bool _run_shortcut(QWidget* receiver, int key, const std::function<void()>& action);
    static bool _shortcut_ignored_widget(const QWidget* widget);
    // What a shortcut of the main window's table runs.
    std::function<void()> _shortcut_action(ShortcutCommand command);

    // Settings.
    UserSettings _load_user_settings() const;
    UserSettings _current_settings() const;
    void _save_user_settings();
    // How often the settings document was written (or a write was tried) by this window.
    std::uint64_t settings_write_count() const { return settings_write_count_; }

    // Scan control.
    void _browse();
    void _on_saved_workspace_selected();
    void _save_current_workspace();
    void _remove_selected_workspace();
    void _refresh_saved_workspace_combo();
    void _exclude_selected_path();
    QString _scan_mode_description_text() const;
    void _apply_scan_mode_preset(const std::string& mode);
    void _update_scan_mode_ui();
    void _on_scan_mode_changed();
    void _set_custom_scan_options(bool include_low, bool include_review, bool include_caution);
    void _open_scan_settings();
    // The settings window's "Save settings" and "Use recommended".
    void _save_scan_settings(const ScanSettingsValues& values);
    void _use_recommended_scan_mode();
    std::set<std::string> _enabled_rule_keys() const;
    void _start_scan();
    void _cancel_scan();
    void _process_queue();
    void _clear_results();
    void _finish_scan(std::vector<CleanupItem> items, std::uint64_t unreadable_folders = 0);
    void _finish_cancelled();
    void _finish_error(const std::string& message);
    bool scan_running() const;

    // Results.
    void _apply_filter();
    void _reset_filters();
    bool _item_visible(const CleanupItem& item) const;
    void _sort_by(const std::string& column);
    void _toggle_selected_row();
    void _toggle_item(int row);
    std::vector<std::pair<int, CleanupItem*>> _visible_row_items();
    void _set_visible_items_selected(const std::vector<std::pair<int, CleanupItem*>>& rows,
                                     bool marked);
    void _toggle_all_visible();
    void _toggle_by_risk(RiskLevel risk);
    void _clear_selection();
    std::vector<CleanupItem> _selected_items() const;
    void _clear_scan_results();
    void _refresh_summary();
    void _update_guidance();
    void _update_detail_panel();
    void _show_context_menu(const QPoint& position);
    void _open_selected_path();
    void _copy_selected_path();
    QString _recommendation_for_items(const std::vector<CleanupItem>& items) const;
    void _redraw_mini_insights();

    // State read by tests and by the windows that build on this one.
    std::vector<CleanupItem>& all_items();
    const std::vector<CleanupItem>& all_items() const;
    ResultsModel* results_model() const { return model_; }
    FilterValues filter_values() const;
    const std::string& sort_column() const { return sort_column_; }
    bool sort_desc() const { return sort_desc_; }
    const std::optional<std::string>& last_scan_root() const { return last_scan_root_; }
    int highlighted_row() const;
    QString status_text() const;
    void set_status(const QString& text);
    const std::shared_ptr<ResultQueue>& result_queue() const { return result_queue_; }
    // Other workers (the cleanup) add handlers for their message kinds here.
    void register_queue_handler(const std::string& kind, QueueHandler handler);
    DialogService& dialogs() { return *dialogs_; }
    void set_scan_function(ScanFunction scan) { scan_function_ = std::move(scan); }

    // Scan options, as the settings document holds them.
    std::string scan_mode() const;
    bool include_low = true;
    bool include_review = false;
    bool include_caution = false;
    bool confirm_before_cleanup = true;
    bool auto_select_low = false;
    bool custom_targets_enabled = false;
    std::vector<std::string> saved_workspaces;
    std::vector<std::string> custom_target_names;
    std::vector<std::string> exclude_entries;
    std::set<std::string> disabled_builtin_rule_keys;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _set_icon();
    void _load_brand_images();
    void _build_menu();
    void _build_ui();
    QWidget* _build_header();
    QWidget* _build_workspace_card();
    QWidget* _build_stat_cards();
    QWidget* _build_guidance_row();
    QWidget* _build_scan_controls();
    QWidget* _build_filters();
    QWidget* _build_table();
    QWidget* _build_inspector();
    QWidget* _build_bottom();
    QWidget* _stat_card(const QString& title, QLabel** value_label, const char* name,
                        const QString& value);
    void _bind_keyboard_shortcuts();
    void _apply_settings(const UserSettings& settings);
    bool _save_settings_reporting();
    void _set_scanning(bool scanning);
    void _log_scan_event();
    void _handle_dispatch_failure(const std::string& kind, const std::string& type_name,
                                  const std::string& message);
    void _connect_cleanup_controller();
    void _guard_cleanup_message(const std::string& kind, const std::function<void()>& handler);
    void _end_cleanup_display();
    const CleanupItem* _highlighted_item(bool* has_row) const;
    // The highlighted item for a row action; asks for a selection when no row is highlighted.
    const CleanupItem* _highlighted_item_for_action();

    std::shared_ptr<DialogService> dialogs_;
    ResultsModel* model_ = nullptr;
    std::string sort_column_ = "size";
    bool sort_desc_ = true;
    std::optional<std::string> last_scan_root_;
    std::shared_ptr<std::atomic<bool>> cancel_event_;
    std::shared_ptr<std::atomic<bool>> scan_thread_;
    std::shared_ptr<ResultQueue> result_queue_;
    std::map<std::string, QueueHandler> queue_handlers_;
    ScanFunction scan_function_;
    CleanupController* cleanup_ = nullptr;
    QPointer<CleanupProgressDialog> cleanup_progress_dialog_;
    QPointer<CleanupCompleteDialog> last_cleanup_complete_dialog_;
    QPointer<RestoreDialog> last_restore_dialog_;
    QTimer poll_timer_;
    QPixmap header_image_;

    QLineEdit* scan_root_entry_ = nullptr;
    QPushButton* scan_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* cleanup_button_ = nullptr;
    QComboBox* saved_workspace_combo_ = nullptr;
    QComboBox* scan_mode_combo_ = nullptr;
    QLabel* scan_mode_description_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QComboBox* risk_combo_ = nullptr;
    QLineEdit* min_age_entry_ = nullptr;
    QLineEdit* min_size_entry_ = nullptr;
    QTableView* tree_ = nullptr;
    QMenu* context_menu_ = nullptr;
    QLabel* detail_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QLabel* guidance_label_ = nullptr;
    QWidget* guidance_card_ = nullptr;
    MiniInsightsChart* mini_insights_canvas_ = nullptr;
    QLabel* stat_found_ = nullptr;
    QLabel* stat_size_ = nullptr;
    QLabel* stat_selected_ = nullptr;
    QLabel* stat_visible_ = nullptr;
    QLabel* stat_risk_ = nullptr;
    std::uint64_t settings_write_count_ = 0;
    std::uint64_t summary_generation_ = UINT64_MAX;
    std::string summary_mode_;
    bool summary_caution_ = false;
    std::uint64_t summary_marked_ = 0;
    const QEvent* last_key_event_ = nullptr;
    QPointer<QWidget> last_key_receiver_;
};

}  // namespace clearvane::ui
