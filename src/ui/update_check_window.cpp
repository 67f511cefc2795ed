/*
 * Shows the result of an update check and lets the user open the download page; it installs
 * nothing. The constructor builds the widgets and starts the first check, and the "Check again"
 * button starts later ones. An answer goes through on_answer, which turns it into a tagged
 * UpdateMessage, and handle_message, which passes it to apply_ok or apply_error to fill the
 * labels. request_ holds the one request in progress and is null between checks, while
 * download_target_ keeps the address from the last successful answer for the button.
 */
#include "ui/update_check_window.hpp"

#include <exception>
#include <utility>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/utf8.hpp"
#include "storage/activity_log.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"
#include "ui/window_utils.hpp"
#include "ui_core/qt_text.hpp"
#include "update_qt/manifest_fetch.hpp"

namespace clearvane::ui {

namespace {

using nlohmann::ordered_json;

constexpr int WINDOW_WIDTH = 780;
constexpr int WINDOW_HEIGHT = 560;
// Limits how much of a message's text goes into a log entry, since a message may carry a whole
// status record.
constexpr std::size_t LOGGED_MESSAGE_CHARS = 500;

const QString CHECKING_NOTES = QStringLiteral("Checking the Clearvane update manifest...");
const QString ERROR_NOTES = QStringLiteral(
    "Clearvane could not reach or parse the update manifest. You can continue using the app and "
    "try again later.");

QString default_download_page() {
    return QString::fromUtf8(APP_DOWNLOAD_URL.data(),
                             static_cast<qsizetype>(APP_DOWNLOAD_URL.size()));
}

}  // namespace

// Only the manifest address is filled in; the other settings, the timeout among them, keep the
// defaults of the struct.
UpdateCheckSettings default_update_check_settings() {
    UpdateCheckSettings settings;
    settings.manifest_url = update_manifest_address();
    return settings;
}

// A string value is written without JSON quotes, so the tag "update_error" with the value
// "timeout" reads "(update_error, timeout)". Any other value is written as JSON.
std::string UpdateMessage::describe() const {
    return "(" + tag + ", " + (value.is_string() ? value.get<std::string>() : value.dump()) + ")";
}

// The installer address is preferred to the download page, and the built-in page is the last
// resort. An address that is empty or refused by update_address_allowed is skipped: with no
// installer address and an allowed download_url, the latter is returned just as the manifest gave
// it.
QString download_target_for(const UpdateStatus& status) {
    for (const std::string& candidate : {status.installer_url, status.download_url}) {
        if (candidate.empty()) continue;
        const QString text = qtext(candidate);
        // Strict parsing makes a malformed address an invalid QUrl instead of having Qt repair it,
        // so the check does not judge a corrected form that differs from the text returned.
        if (update_address_allowed(QUrl(text, QUrl::StrictMode))) return text;
    }
    return default_download_page();
}

UpdateCheckWindow::UpdateCheckWindow(QWidget* main_window, DialogService& dialogs,
                                     UpdateCheckSettings settings)
    : QWidget(main_window, Qt::Window), dialogs_(dialogs), settings_(std::move(settings)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    set_style_class(this, "window");
    setObjectName(QStringLiteral("update_check_window"));
    setWindowTitle(QStringLiteral("Clearvane updates"));
    setMinimumSize(680, 500);
    apply_window_icon(this);
    // This has to come before start_check, which writes to the labels and the button created here.
    build_ui();
    center_window_on_parent(this, main_window, WINDOW_WIDTH, WINDOW_HEIGHT);
    start_check();
}

// Covers a window that is destroyed without being closed, for instance together with its parent.
UpdateCheckWindow::~UpdateCheckWindow() {
    abandon_check();
}

void UpdateCheckWindow::build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    layout->addWidget(styled_label(QStringLiteral("Check for Updates"), "window_heading"));
    QLabel* intro = styled_label(
        QStringLiteral("Clearvane checks a signed-release/download page reference and lets you "
                       "choose whether to download manually. It never silently replaces the app."),
        "muted");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* status_box = new QGroupBox(QStringLiteral("Version status"));
    status_box->setObjectName(QStringLiteral("version_status"));
    auto* grid = new QGridLayout(status_box);
    grid->setContentsMargins(12, 12, 12, 10);
    grid->setHorizontalSpacing(14);
    grid->setColumnStretch(1, 1);
    // Adds one line to the status grid and returns the value label, which the caller keeps so that
    // later answers can replace its text.
    auto add_row = [grid](int row, const QString& label_text, const QString& value,
                          const char* name) {
        QLabel* label = styled_label(label_text + QLatin1Char(':'), "bold");
        QLabel* value_label = styled_label(value, nullptr, LABEL_PLAIN, name);
        value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The field's name reaches assistive tools as the value's label; the value reads as
        // what it shows.
        label->setBuddy(value_label);
        grid->addWidget(label, row, 0);
        grid->addWidget(value_label, row, 1);
        return value_label;
    };
    current_value_ =
        add_row(0, QStringLiteral("Current version"), qtext(APP_VERSION), "current_version_value");
    latest_value_ = add_row(1, QStringLiteral("Latest version"), QStringLiteral("Checking..."),
                            "latest_version_value");
    channel_value_ =
        add_row(2, QStringLiteral("Channel"), qtext(DEFAULT_UPDATE_CHANNEL), "channel_value");
    status_value_ = add_row(3, QStringLiteral("Status"), QStringLiteral("Checking for updates..."),
                            "update_status_value");
    layout->addWidget(status_box);

    QLabel* notes_heading = styled_label(QStringLiteral("Release notes"), "section_heading");
    layout->addWidget(notes_heading);
    notes_ = new QPlainTextEdit(CHECKING_NOTES);
    notes_->setObjectName(QStringLiteral("release_notes"));
    notes_->setAccessibleName(QStringLiteral("Release notes"));
    notes_->setReadOnly(true);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Makes Tab leave the text box, so keyboard users can go on to the buttons in the order set at
    // the end of this method.
    notes_->setTabChangesFocus(true);
    // The minimum height is room for ten lines plus the document margin and frame at top and
    // bottom. With a line spacing of 16, a margin of 4 and a frame of 1 that is 160 + 8 + 2 = 170
    // pixels.
    const int line = notes_->fontMetrics().lineSpacing();
    notes_->setMinimumHeight(line * 10 +
                             2 * static_cast<int>(notes_->document()->documentMargin()) +
                             2 * notes_->frameWidth());
    notes_heading->setBuddy(notes_);
    layout->addWidget(notes_, 1);

    info_label_ = styled_label(QString(), "muted", LABEL_PLAIN, "update_info_label");
    info_label_->setWordWrap(true);
    info_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info_label_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    check_button_ = new QPushButton(QStringLiteral("Check again"));
    check_button_->setObjectName(QStringLiteral("check_again_button"));
    open_button_ = new QPushButton(QStringLiteral("Open download page"));
    open_button_->setObjectName(QStringLiteral("open_download_button"));
    set_style_class(open_button_, "accent");
    close_button_ = new QPushButton(QStringLiteral("Close"));
    close_button_->setObjectName(QStringLiteral("close_button"));
    // The order of this list is the order from left to right. Outside a QDialog a push button is
    // not auto-default by itself; setting it lets Enter press the focused button, as Space does.
    for (QPushButton* button : {check_button_, open_button_, close_button_}) {
        button->setAutoDefault(true);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(check_button_, &QPushButton::clicked, this, &UpdateCheckWindow::start_check);
    connect(open_button_, &QPushButton::clicked, this, &UpdateCheckWindow::open_download_page);
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    // Only QDialog closes on Escape by itself; this window is a plain QWidget and needs the
    // shortcut.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setTabOrder(notes_, check_button_);
    setTabOrder(check_button_, open_button_);
    setTabOrder(open_button_, close_button_);
}

// Does nothing while a request is running, so there is at most one at a time. The button stays
// disabled until apply_ok or apply_error enables it again. download_target_ is left alone, so the
// download button keeps working during the check.
void UpdateCheckWindow::start_check() {
    if (checking()) return;
    check_button_->setEnabled(false);
    latest_value_->setText(QStringLiteral("Checking..."));
    status_value_->setText(QStringLiteral("Checking for updates..."));
    info_label_->clear();
    notes_->setPlainText(CHECKING_NOTES);
    // The callback captures this, so the request must not outlive the window; abandon_check sees
    // to that on closing and on destruction.
    request_ =
        fetch_update_manifest(this, settings_.manifest_url, settings_.timeout,
                              [this](ManifestResult result) { on_answer(std::move(result)); });
}

bool UpdateCheckWindow::checking() const {
    return request_ != nullptr && request_->running();
}

// Turns each outcome into one of two messages. A manifest that arrives but cannot be interpreted
// becomes an update_error, just like a failed download, so the window has a single error path.
void UpdateCheckWindow::on_answer(ManifestResult result) {
    // This runs inside the request's own callback, so deleting it at once would destroy an object
    // still in use; deleteLater waits for the event loop. Clearing request_ then makes checking()
    // false before the answer is handled.
    if (request_) request_->deleteLater();
    request_ = nullptr;
    UpdateMessage message;
    if (!result.manifest) {
        message = {"update_error", result.error};
    } else {
        try {
            message = {"update_ok",
                       update_status_to_json(update_status_from_manifest(*result.manifest))};
        } catch (const std::exception& error) {
            message = {"update_error", error.what()};
        }
    }
    handle_message(message);
}

// An exception thrown while a message is applied ends in the catch below, not in Qt's event loop.
// One example is an update_error whose value is not a string, where get<std::string>() throws. A
// message with an unknown tag is only logged and leaves the widgets as they are.
void UpdateCheckWindow::handle_message(const UpdateMessage& message) {
    try {
        if (message.tag == "update_ok") {
            apply_ok(update_status_from_json(message.value));
        } else if (message.tag == "update_error") {
            const QString error = qtext(message.value.get<std::string>());
            apply_error(error);
            log_event(EventKind::update_check,
                      {{"status", "error"}, {"error", error.toStdString()}});
        } else {
            log_event(EventKind::update_queue_unknown_event,
                      {{"event", utf8_prefix(message.describe(), LOGGED_MESSAGE_CHARS)}});
        }
    } catch (const std::exception& error) {
        log_event(EventKind::update_queue_dispatch_error,
                  {{"event", utf8_prefix(message.describe(), LOGGED_MESSAGE_CHARS)},
                   {"error", error.what()}});
        // Going through apply_error replaces whatever was partly filled in and enables the button,
        // so the user can try again.
        apply_error(QStringLiteral("Internal update-window error: ") + qtext(error.what()));
    }
}

void UpdateCheckWindow::apply_ok(const UpdateStatus& status) {
    check_button_->setEnabled(true);
    current_value_->setText(qtext(status.current_version));
    latest_value_->setText(qtext(status.latest_version));
    channel_value_->setText(qtext(status.channel));
    // Has to be set before the info label below, which shows it; open_download_page uses the same
    // value, so the address shown is the one opened.
    download_target_ = download_target_for(status);
    status_value_->setText(qtext(update_status_text(status)));
    notes_->setPlainText(qtext(update_notes_text(status)));
    info_label_->setText(QStringLiteral("Download page: ") + download_target_);

    // ordered_json keeps the order of insertion, so "status" leads the log entry and the fields of
    // the update record follow.
    ordered_json payload = {{"status", "ok"}};
    const ordered_json record = update_status_to_json(status);
    for (const auto& [key, value] : record.items()) payload[key] = value;
    log_event(EventKind::update_check, payload);
}

// The current version, the channel and download_target_ are not touched, so after a failed check
// the download button still opens the last known address.
void UpdateCheckWindow::apply_error(const QString& error) {
    check_button_->setEnabled(true);
    latest_value_->setText(QStringLiteral("Unavailable"));
    status_value_->setText(QStringLiteral("Could not check for updates."));
    notes_->setPlainText(ERROR_NOTES);
    info_label_->setText(QStringLiteral("Error: ") + error);
}

void UpdateCheckWindow::open_download_page() {
    // The target is empty until a check has succeeded; the built-in page is used until then.
    const QString target = download_target_.isEmpty() ? default_download_page() : download_target_;
    try {
        dialogs_.open_web_page(target);
    } catch (const std::exception& error) {
        dialogs_.show_error(
            this, QStringLiteral("Could not open the download page:\n\n") + qtext(error.what()));
    }
}

// May be called repeatedly, as happens when closing is followed by destruction: deleting a null
// pointer does nothing.
void UpdateCheckWindow::abandon_check() {
    // Deleting the request aborts it; its answer never arrives.
    delete request_.data();
    request_ = nullptr;
}

void UpdateCheckWindow::closeEvent(QCloseEvent* event) {
    // With WA_DeleteOnClose the object is deleted a little later, from the event loop. Stopping
    // the request here keeps an answer from reaching a window that is already closed.
    abandon_check();
    QWidget::closeEvent(event);
}

}  // namespace clearvane::ui
