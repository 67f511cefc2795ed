#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

#include "cleanup/run.hpp"
#include "core/records.hpp"
#include "storage/settings.hpp"
#include "storage/support_bundle.hpp"
#include "ui/dialog_service.hpp"
#include "ui/shortcuts.hpp"
#include "ui_core/results_filter.hpp"
#include "ui_core/scan_session.hpp"
#include "ui_core/scan_settings_state.hpp"
#include "ui_core/settings_store.hpp"

class QAction;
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
class DetailText;
class RestoreController;
class MiniInsightsChart;
class ResultsModel;
class WorkerChannel;

inline const QString INITIAL_STATUS =
    "Choose a workspace and run a safe scan. Scanning never changes files.";
inline const QString INITIAL_DETAIL =
    "Select an item to see why it was flagged and how Clearvane classifies it.";
inline const QString INITIAL_GUIDANCE =
    "1. Scan workspace \u2192 2. Review candidates \u2192 3. Preview cleanup. Nothing moves until "
    "you approve the final preview.";

// The application window. It lays out the widgets and forwards the user's actions to the
// controllers it owns: the settings store, the scan session, the results model and the
// worker channel that brings every worker's results back to this thread.
class ClearvaneApp : public QMainWindow {
    Q_OBJECT
  public:
    explicit ClearvaneApp(std::shared_ptr<DialogService> dialogs = nullptr,
                          QWidget* parent = nullptr);
    ~ClearvaneApp() override;

    // Every command of the window (menus, buttons, shortcuts) is one of these actions, found
    // by object name: "scan_action", "cleanup_action", "select_low_action", ...
    QAction* action(const char* name) const;

    // The end of a scan: the results replace the table's.
    void finish_scan(std::vector<CleanupItem> items, std::uint64_t unreadable_folders = 0);
    // Restore: the runs of the manifests folder, the given manifest's run shown first.
    void open_restore_window(const QString& manifest_json = {});
    // A click on a column header: the same column again reverses the order.
    void sort_by(Column column);
    // Applies the filter fields (the Apply button).
    void apply_filter();

    bool scan_running() const;
    bool cleanup_running() const;
    bool restore_running() const;

    // The results of the last scan, each with its selected flag, in scan order.
    std::vector<CleanupItem>& all_items();
    const std::vector<CleanupItem>& all_items() const;
    std::vector<CleanupItem> selected_items() const;
    Column sort_column() const;
    bool sort_desc() const;
    const std::optional<std::string>& last_scan_root() const { return last_scan_root_; }
    // What a support bundle records about the window's state.
    SupportBundleSnapshot support_bundle_snapshot();

    // The settings as the window shows them (workspace field and filter values included).
    const UserSettings& settings();
    SettingsStore& settings_store() { return store_; }
    ScanSession& scan_session() { return *scan_; }
    CleanupController* cleanup_controller() const { return cleanup_; }
    // Every restore window's restores: they outlive the window that started them.
    RestoreController* restore_controller() const { return restore_; }

    // The secondary windows of the latest cleanup and restore while they are open.
    CleanupProgressDialog* cleanup_progress_dialog() const;
    CleanupCompleteDialog* last_cleanup_complete_dialog() const;
    RestoreDialog* last_restore_dialog() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Shell.
    void apply_main_window_geometry();
    void focus_filter();
    // True when the window may close (settings saved); false when a cleanup or a restore
    // holds it open.
    bool on_close();
    void open_insights();
    void open_activity_log();
    void open_safety();
    void open_update_check();
    void open_about();
    void open_shortcuts();
    void open_logs_folder();
    void open_manifests_folder();
    void open_recycle_bin();
    void export_support_bundle();
    void export_csv();

    // Cleanup run.
    void start_cleanup();
    void update_cleanup_progress(std::uint64_t current, std::uint64_t total,
                                 const QString& path_text, const QString& stage = {});
    void finish_cleanup(const CleanupFinishSummary& summary, const QString& unexpected_error = {});
    // "Restore items..." under the activity log's detail, for a cleanup event with a manifest.
    void add_restore_action(ActivityLogWindow& window);

    // Settings.
    void save_user_settings();

    // Scan control.
    void browse();
    void on_saved_workspace_selected();
    void save_current_workspace();
    void remove_selected_workspace();
    void refresh_saved_workspace_combo();
    void exclude_selected_path();
    void update_scan_mode_ui();
    void on_scan_mode_changed();
    void set_custom_scan_options(bool include_low, bool include_review, bool include_caution);
    void open_scan_settings();
    // The settings window's "Save settings" and "Use recommended".
    void save_scan_settings(const ScanSettingsValues& values);
    void use_recommended_scan_mode();
    void start_scan();
    void cancel_scan();
    void clear_results();
    void finish_cancelled();
    void finish_error(const std::string& message);

    // Results.
    void reset_filters();
    void toggle_selected_row();
    void toggle_item(int row);
    void toggle_all_visible();
    void toggle_by_risk(RiskLevel risk);
    void clear_selection();
    void clear_scan_results();
    void refresh_summary();
    void update_detail_panel();
    void show_context_menu(const QPoint& position);
    void open_selected_path();
    void copy_selected_path();
    FilterValues filter_values() const;
    int highlighted_row() const;
    void set_status(const QString& text);

    void load_brand_images();
    void create_actions();
    void build_menu();
    void build_ui();
    QWidget* build_header();
    QWidget* build_workspace_card();
    QWidget* build_stat_cards();
    QWidget* build_guidance_row();
    QWidget* build_scan_controls();
    QWidget* build_filters();
    QWidget* build_table();
    QWidget* build_inspector();
    QWidget* build_bottom();
    QWidget* stat_card(const QString& title, QLabel** value_label, const char* name,
                       const QString& value);
    void bind_keyboard_shortcuts();
    // Runs a keyboard shortcut's operation unless `receiver` is a text field, text area or
    // drop-down that keeps its keys (all but Ctrl+F); a failure shows an error box. True
    // when the operation ran.
    bool run_shortcut(QWidget* receiver, int key, const std::function<void()>& action);
    static bool shortcut_ignored_widget(const QWidget* widget);
    void apply_settings_to_widgets();
    void sync_settings_from_widgets();
    bool save_settings_reporting();
    void set_scanning(bool scanning);
    void on_scan_finished(ScanOutcome outcome);
    void connect_cleanup_controller();
    void connect_restore_controller();
    void end_cleanup_display();
    const CleanupItem* highlighted_item(bool* has_row) const;
    void set_workspace_field(const std::string& path);
    // The exact path the field was set to, or the text the user typed over it.
    std::string workspace_field_path() const;
    // The highlighted item for a row action; asks for a selection when no row is highlighted.
    const CleanupItem* highlighted_item_for_action();

    std::shared_ptr<DialogService> dialogs_;
    SettingsStore store_;
    WorkerChannel* channel_ = nullptr;
    std::unique_ptr<ScanSession> scan_;
    ResultsModel* model_ = nullptr;
    std::optional<std::string> last_scan_root_;
    // The workspace field shows a path as text, and a path that is not valid text (bytes that
    // are not UTF-8) would come back from it changed: the exact path is kept for as long as
    // the field still shows it.
    std::string workspace_exact_;
    QString workspace_shown_;
    CleanupController* cleanup_ = nullptr;
    RestoreController* restore_ = nullptr;
    QPointer<CleanupProgressDialog> cleanup_progress_dialog_;
    QPointer<CleanupCompleteDialog> last_cleanup_complete_dialog_;
    QPointer<RestoreDialog> last_restore_dialog_;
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
    QLineEdit* min_project_idle_entry_ = nullptr;
    QLineEdit* min_frees_entry_ = nullptr;
    QTableView* tree_ = nullptr;
    QMenu* context_menu_ = nullptr;
    DetailText* detail_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QLabel* guidance_label_ = nullptr;
    MiniInsightsChart* mini_insights_canvas_ = nullptr;
    QLabel* stat_found_ = nullptr;
    QLabel* stat_size_ = nullptr;
    QLabel* stat_selected_ = nullptr;
    QLabel* stat_visible_ = nullptr;
    QLabel* stat_risk_ = nullptr;
};

}  // namespace clearvane::ui
