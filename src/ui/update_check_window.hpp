#pragma once

#include <chrono>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "update/update_check.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace clearvane {
class ManifestRequest;
struct ManifestResult;
}  // namespace clearvane

namespace clearvane::ui {

class DialogService;

// Where the window asks and how long it waits.
struct UpdateCheckSettings {
    QString manifest_url;
    std::chrono::milliseconds timeout{std::chrono::seconds(UPDATE_CHECK_TIMEOUT_SECONDS)};
};

// The build's manifest address (or the environment's loopback one) and the 10 s time-out.
UpdateCheckSettings default_update_check_settings();

// One answer of a check: "update_ok" with the status record, "update_error" with the
// message text.
struct UpdateMessage {
    std::string tag;
    nlohmann::ordered_json value;

    // The readable form logged for messages the window cannot apply.
    std::string describe() const;
};

// The address "Open download page" opens for an answer: the installer, else the download
// page, else the product's download page. Only https (or loopback http) addresses qualify,
// so a manifest cannot make the desktop open a file or another kind of link.
QString download_target_for(const UpdateStatus& status);

// "Clearvane updates": checks once when built and again on "Check again"; the answer
// arrives through Qt's asynchronous network reply, so the window never blocks. Closing the
// window abandons a check that is still running.
class UpdateCheckWindow : public QWidget {
    Q_OBJECT
  public:
    UpdateCheckWindow(QWidget* main_window, DialogService& dialogs,
                      UpdateCheckSettings settings = default_update_check_settings());
    ~UpdateCheckWindow() override;

    void start_check();
    bool checking() const;
    void open_download_page();
    // Applies one answer; an unknown tag is logged and ignored, a failure to apply it is
    // logged and shown as the error state.
    void handle_message(const UpdateMessage& message);
    const QString& download_target() const { return download_target_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_ui();
    void on_answer(ManifestResult result);
    void apply_ok(const UpdateStatus& status);
    void apply_error(const QString& error);
    void abandon_check();

    DialogService& dialogs_;
    UpdateCheckSettings settings_;
    QPointer<ManifestRequest> request_;
    QString download_target_;

    QLabel* current_value_ = nullptr;
    QLabel* latest_value_ = nullptr;
    QLabel* channel_value_ = nullptr;
    QLabel* status_value_ = nullptr;
    QLabel* info_label_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* check_button_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace clearvane::ui
