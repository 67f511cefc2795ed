#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "ui_core/scan_settings_state.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QTabWidget;

namespace clearvane::ui {

class DialogService;
class UserListModel;

// What the settings window asks of the main window.
struct ScanSettingsActions {
    // The main window's scan mode text as it is now.
    std::function<ScanMode()> current_mode;
    // "Save settings": write the values back, switch to "Custom" and save the settings once.
    std::function<void(const ScanSettingsValues&)> save;
    // "Use recommended": reset the main window's mode only.
    std::function<void()> use_recommended;
};

// "Customize scan settings": categories, built-in targets, custom targets and exclusions,
// edited on private copies. Not modal; several can be open, and the last save wins.
class ScanSettingsWindow : public QWidget {
    Q_OBJECT
  public:
    ScanSettingsWindow(QWidget* main_window, DialogService& dialogs,
                       const ScanSettingsValues& start, ScanSettingsActions actions);
    ~ScanSettingsWindow() override;

    ScanSettingsState& state() { return *state_; }
    // Re-reads the working copies into the rule check boxes and the hint line.
    void refresh_builtin_targets();
    void add_entries(UserList which);
    void remove_selected(UserList which);
    void edit_selected(UserList which);
    void save_settings();
    void use_recommended();

  private:
    QWidget* build_categories_tab();
    QWidget* build_builtin_tab();
    QWidget* build_list_tab(UserList which);
    void reload_list(UserList which);

    DialogService& dialogs_;
    ScanSettingsActions actions_;
    std::unique_ptr<ScanSettingsState> state_;
    std::map<std::string, QCheckBox*> rule_boxes_;
    std::map<std::string, QLabel*> rule_details_;
    QLabel* hint_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::map<UserList, QPlainTextEdit*> inputs_;
    std::map<UserList, QTableView*> views_;
    std::map<UserList, UserListModel*> models_;
};

}  // namespace clearvane::ui
