/*
 * Runs the update window against a local HTTP server and checks what it shows, what it logs and
 * which page it opens. A test sets a response on the server, opens a window on that path and waits
 * until checking() turns false; the labels, the event log and the pages recorded by the scripted
 * dialogs then tell the outcome. Other tests hold an answer back to look at the window while it
 * waits, or pass messages straight to its handler. The last one starts from the main window and
 * counts connections to show that none is made before the user asks.
 */
#include "ui/update_check_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "http_test_server.hpp"
#include "storage/activity_log.hpp"
#include "ui_test_support.hpp"
#include "ui_text/activity_log_texts.hpp"
#include "update_qt/manifest_fetch.hpp"

namespace clearvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using ui::UpdateCheckWindow;

// Built from pointer and length, so the constant does not need a terminating zero.
QString download_page() {
    return QString::fromUtf8(APP_DOWNLOAD_URL.data(),
                             static_cast<qsizetype>(APP_DOWNLOAD_URL.size()));
}

// Keeps the order in which the records are loaded, which lets a test pick the event of a given
// check by its index. Each test has its own home, so the counts cover that test alone.
std::vector<EventRecord> events_of(const std::string& type) {
    std::vector<EventRecord> found;
    for (const EventRecord& record : load_recent_event_records()) {
        if (event_kind(record) == type) found.push_back(record);
    }
    return found;
}

// A home of its own (for the activity log) and a manifest server on 127.0.0.1.
class UpdateWindowTest : public ::testing::Test {
  protected:
    // Owned by the test; a closed window deletes itself, which the QPointer notices.
    QPointer<UpdateCheckWindow> open(const QString& path, std::chrono::milliseconds timeout = 5s) {
        return new UpdateCheckWindow(nullptr, *dialogs, {server.url(path), timeout});
    }
    // Looks for a label first and then for a text box, so one helper reads both kinds of field. An
    // unknown name is recorded as a failure and gives an empty text; the test itself goes on.
    static QString text_of(UpdateCheckWindow* window, const char* name) {
        if (auto* label = window->findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        if (auto* box = window->findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
            return box->toPlainText();
        ADD_FAILURE() << "no widget " << name;
        return {};
    }
    static QPushButton* button(UpdateCheckWindow* window, const char* name) {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Runs until the check has ended, whether it succeeded or failed, and returns false if that
    // takes longer than wait_until allows.
    static bool answered(UpdateCheckWindow* window) {
        return wait_until([window] { return !window->checking(); });
    }

    WindowFixture fixture;  // sets HOME and creates the application first
    // A plain pointer for short access; the fixture above keeps the dialogs alive, so it has to be
    // declared first and is destroyed after the server.
    ScriptedDialogs* dialogs = fixture.dialogs.get();
    HttpTestServer server;
};

TEST_F(UpdateWindowTest, NewerVersionShowsNotesChecksumAndInstaller) {
    const QString installer = server.url("/Clearvane-Setup-1.2.0.exe");
    const ordered_json manifest = {
        {"latest_version", "1.2.0"},
        {"channel", "windows-stable"},
        {"release_notes", {"Faster scans of large workspaces", "  ", "Clearer cleanup preview"}},
        {"release_date", "2026-12-01"},
        {"minimum_supported_version", "0.9.0"},
        {"sha256", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
        {"download_url", "https://clearvane.app/download.html"},
        {"installer_url", installer.toStdString()},
    };
    server.set_json("/m.json", QByteArray::fromStdString(manifest.dump()));
    // The unique_ptr deletes the window, so a test that holds one this way must not close it: a
    // closed window deletes itself and would be deleted twice.
    std::unique_ptr<UpdateCheckWindow> window(open("/m.json"));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Clearvane updates"));
    EXPECT_EQ(window->minimumSize(), QSize(680, 500));
    EXPECT_EQ(window->size(), QSize(780, 560));
    EXPECT_FALSE(window->isModal());
    // Nothing waits between opening the window and the checks up to answered(), so they see the
    // state before the answer: placeholder texts, no second check possible, but the download
    // button already usable.
    EXPECT_EQ(text_of(window.get(), "current_version_value"), QStringLiteral("1.0.1"));
    EXPECT_EQ(text_of(window.get(), "latest_version_value"), QStringLiteral("Checking..."));
    EXPECT_EQ(text_of(window.get(), "channel_value"), QStringLiteral("windows-stable"));
    EXPECT_EQ(text_of(window.get(), "update_status_value"),
              QStringLiteral("Checking for updates..."));
    EXPECT_EQ(text_of(window.get(), "release_notes"),
              QStringLiteral("Checking the Clearvane update manifest..."));
    EXPECT_EQ(text_of(window.get(), "update_info_label"), QString());
    EXPECT_FALSE(button(window.get(), "check_again_button")->isEnabled());
    EXPECT_TRUE(button(window.get(), "open_download_button")->isEnabled());

    ASSERT_TRUE(answered(window.get()));
    EXPECT_TRUE(button(window.get(), "check_again_button")->isEnabled());
    EXPECT_EQ(text_of(window.get(), "latest_version_value"), QStringLiteral("1.2.0"));
    EXPECT_EQ(text_of(window.get(), "update_status_value"),
              QStringLiteral("Clearvane 1.2.0 is available."));
    // The manifest has three notes and one of them is blank. The blank one is dropped, leaving two
    // bullets here and two entries in the logged record.
    EXPECT_EQ(
        text_of(window.get(), "release_notes"),
        QStringLiteral("\u2022 Faster scans of large workspaces\n\u2022 Clearer cleanup preview"
                       "\n\nRelease date: 2026-12-01\nMinimum supported version: 0.9.0\n"
                       "Installer SHA-256: "
                       "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"));
    // The manifest gives both a download page and an installer address; the installer wins, both
    // in this line and when the button is clicked below.
    EXPECT_EQ(text_of(window.get(), "update_info_label"), "Download page: " + installer);

    const std::vector<EventRecord> logged = events_of("update_check");
    ASSERT_EQ(logged.size(), 1u);
    const ordered_json& payload = logged[0]["payload"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    // The keys are compared in the order they were written, which ordered_json preserves, so
    // moving a field in the record breaks this check.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "status", "product", "channel", "current_version", "latest_version",
                  "minimum_supported_version", "release_date", "download_url", "installer_url",
                  "sha256", "release_notes", "update_available", "up_to_date", "comparison"}));
    EXPECT_EQ(payload["status"], "ok");
    EXPECT_EQ(payload["update_available"], true);
    // The sign tells how the running version compares with the latest: 1.0.1 is below 1.2.0, hence
    // -1.
    EXPECT_EQ(payload["comparison"], -1);
    EXPECT_EQ(payload["release_notes"].size(), 2u);

    // The scripted dialogs record the address, so no browser is started.
    button(window.get(), "open_download_button")->click();
    EXPECT_EQ(dialogs->web_pages, std::vector<QString>{installer});
}

// What the window shows for each kind of answer.
TEST_F(UpdateWindowTest, AnswersAndFailures) {
    server.set_json("/current.json", R"({"latest_version": "1.0.1", "channel": "windows-beta"})");
    // The older key is accepted when latest_version is absent.
    server.set_json("/only-version.json", R"({"version": "2.0"})");
    server.set_json("/beta.json", R"({"latest_version": "beta"})");
    // A latest_version that is present but blank counts as missing; the 9.0 beside it is not used
    // in its place.
    server.set_json("/blank.json", R"({"latest_version": "  ", "version": "9.0"})");
    server.set_json("/array.json", R"([1, 2])");
    // Links with a file or javascript scheme are not taken over, so the window falls back to the
    // product's download page. The literal needs its own delimiter because the text contains a
    // bracket followed by a quote, which would end a plain raw string.
    server.set_json("/file-link.json",
                    R"j({"latest_version": "2.0", "installer_url": "file:///bin/sh",
                         "download_url": "javascript:alert(1)"})j");
    HttpTestServer::Response page;
    page.body = "<html><body>Maintenance</body></html>";
    server.set_response("/html", page);
    HttpTestServer::Response silent;
    silent.never_answer = true;
    server.set_response("/silent", silent);

    // The optional members come last so that most rows can leave them out. The default channel is
    // also what the window shows after a failure or when the manifest names none.
    struct Case {
        const char* path;
        QString latest;
        QString status;
        QString info;  // exact, or the start of the line when `info_prefix`
        bool info_prefix = false;
        QString channel = QStringLiteral("windows-stable");
    };
    const QString failed = QStringLiteral("Could not check for updates.");
    const QString unavailable = QStringLiteral("Unavailable");
    // The order of the rows matters, because the log check after the loop picks a record by its
    // position. No response is set for /missing.json, and the wording of that error is left open:
    // only its start is compared.
    const Case cases[] = {
        {"/current.json", "1.0.1", "Clearvane is up to date.", "Download page: " + download_page(),
         false, "windows-beta"},
        {"/only-version.json", "2.0", "Clearvane 2.0 is available.",
         "Download page: " + download_page()},
        {"/file-link.json", "2.0", "Clearvane 2.0 is available.",
         "Download page: " + download_page()},
        {"/beta.json", unavailable, failed, "Error: Invalid version: 'beta'"},
        {"/blank.json", unavailable, failed, "Error: Update manifest is missing latest_version."},
        {"/array.json", unavailable, failed,
         "Error: Update server returned an unexpected manifest format."},
        {"/html", unavailable, failed,
         "Error: Update server returned invalid JSON: <html><body>Maintenance</body></html>"},
        {"/missing.json", unavailable, failed, "Error: ", true},
        {"/silent", unavailable, failed,
         "Error: The update server did not answer within 0.3 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The short timeout keeps the silent server from slowing the test, and it appears in the
        // expected message as 0.3 seconds. Each window is gone before the next one opens.
        std::unique_ptr<UpdateCheckWindow> window(open(QString::fromLatin1(c.path), 300ms));
        ASSERT_TRUE(answered(window.get()));
        EXPECT_EQ(text_of(window.get(), "latest_version_value"), c.latest);
        EXPECT_EQ(text_of(window.get(), "update_status_value"), c.status);
        EXPECT_EQ(text_of(window.get(), "channel_value"), c.channel);
        const QString info = text_of(window.get(), "update_info_label");
        if (c.info_prefix) {
            // The prefix alone is not enough: some reason has to follow it.
            EXPECT_TRUE(info.startsWith(c.info) && info.size() > c.info.size())
                << info.toStdString();
        } else {
            EXPECT_EQ(info, c.info);
        }
        EXPECT_TRUE(button(window.get(), "check_again_button")->isEnabled());
        if (c.status == failed) {
            EXPECT_EQ(text_of(window.get(), "release_notes"),
                      QStringLiteral("Clearvane could not reach or parse the update manifest. You "
                                     "can continue using the app and try again later."));
        }
    }
    const std::vector<EventRecord> logged = events_of("update_check");
    // One event is logged per window, failed checks included.
    ASSERT_EQ(logged.size(), std::size(cases));
    // Index 3 is /beta.json. A failed check logs just the status and the error, without the
    // manifest fields.
    EXPECT_EQ(logged[3]["payload"].dump(),
              R"({"status":"error","error":"Invalid version: 'beta'"})");
}

// Assistive tools read each value as the text it shows, with its field's caption among the
// value's labels, so the status reads "Could not check for updates." after a failure.
TEST_F(UpdateWindowTest, ValuesReadAsTheirTextWithTheirCaptionAsLabel) {
    std::unique_ptr<UpdateCheckWindow> window(open(QStringLiteral("/missing.json"), 2s));
    ASSERT_TRUE(answered(window.get()));
    struct Field {
        const char* value;
        QString caption;
        QString text;
    };
    const Field fields[] = {
        {"current_version_value", "Current version:", QString::fromStdString(APP_VERSION)},
        {"latest_version_value", "Latest version:", "Unavailable"},
        {"channel_value", "Channel:", "windows-stable"},
        {"update_status_value", "Status:", "Could not check for updates."},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.value);
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(field.value));
        ASSERT_NE(label, nullptr);
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(value, nullptr);
        // The accessible name has to be the value itself. If the caption took its place, a screen
        // reader would announce the field but not its content.
        EXPECT_EQ(value->text(QAccessible::Name), field.text);
        QStringList captions;
        // Each relation pairs another element with its role towards this one. Collecting the names
        // first allows for more than one label on the same value.
        for (const auto& [other, relation] : value->relations(QAccessible::Label)) {
            captions.push_back(other->text(QAccessible::Name));
        }
        // The frame "Version status" labels every value of it as well.
        EXPECT_TRUE(captions.contains(field.caption)) << captions.join(", ").toStdString();
    }
    auto* info = window->findChild<QLabel*>(QStringLiteral("update_info_label"));
    ASSERT_NE(info, nullptr);
    const QString read = QAccessible::queryAccessibleInterface(info)->text(QAccessible::Name);
    EXPECT_TRUE(read.startsWith(QStringLiteral("Error: "))) << read.toStdString();
    // The error line has no caption of its own, so its name must match the shown text in full.
    EXPECT_EQ(read, info->text());
}

TEST_F(UpdateWindowTest, CheckAgainWaitsForTheAnswerAndKeepsTheLastTarget) {
    HttpTestServer::Response held;
    // The server keeps this answer back until release_held(), which gives the test a stable moment
    // in which the check is still running.
    held.answer_later = true;
    held.headers = {{"Content-Type", "application/json"}};
    held.body = R"({"latest_version": "1.3.0", "download_url": "https://clearvane.app/get"})";
    server.set_response("/held.json", held);
    std::unique_ptr<UpdateCheckWindow> window(open("/held.json"));
    QPushButton* check = button(window.get(), "check_again_button");

    // Before any answer the product's download page opens.
    button(window.get(), "open_download_button")->click();
    // Waits until the request has reached the server, so that releasing the answer has something
    // to release.
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(window->checking());
    server.release_held();
    ASSERT_TRUE(answered(window.get()));
    EXPECT_TRUE(check->isEnabled());
    // This manifest has no installer address, so its download_url becomes the target.
    EXPECT_EQ(window->download_target(), QStringLiteral("https://clearvane.app/get"));

    // A failed second check keeps the download target of the first.
    HttpTestServer::Response unavailable;
    unavailable.status = 503;
    unavailable.reason = "Service Unavailable";
    // Replaces the response on the same path, so the second check of this window gets the 503.
    server.set_response("/held.json", unavailable);
    check->click();
    // Read directly after the click and before any waiting: a new check clears the old version and
    // message at once.
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(text_of(window.get(), "latest_version_value"), QStringLiteral("Checking..."));
    EXPECT_EQ(text_of(window.get(), "update_info_label"), QString());
    ASSERT_TRUE(answered(window.get()));
    // Two checks make two requests; opening the download page adds none.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(text_of(window.get(), "update_status_value"),
              QStringLiteral("Could not check for updates."));
    EXPECT_EQ(text_of(window.get(), "latest_version_value"), QStringLiteral("Unavailable"));
    button(window.get(), "open_download_button")->click();
    // The first entry comes from the click before any answer, the second from the click after the
    // failed check, which still uses the earlier target.
    EXPECT_EQ(dialogs->web_pages,
              (std::vector<QString>{download_page(), QStringLiteral("https://clearvane.app/get")}));

    // From here the scripted open_web_page throws after recording the address, and the window has
    // to turn that into an error box with the reason in it.
    dialogs->open_failure = "no browser here";
    button(window.get(), "open_download_button")->click();
    EXPECT_EQ(dialogs->errors, std::vector<QString>{QStringLiteral(
                                   "Could not open the download page:\n\nno browser here")});
}

TEST_F(UpdateWindowTest, SeveralWindowsAndAClosedOneIgnoresItsAnswer) {
    HttpTestServer::Response held;
    held.answer_later = true;
    held.body = R"({"latest_version": "1.2.0"})";
    server.set_response("/held.json", held);
    // Held by QPointer and not by unique_ptr, because the third window deletes itself when closed
    // and the pointer then turns null.
    QPointer<UpdateCheckWindow> first = open("/held.json");
    QPointer<UpdateCheckWindow> second = open("/held.json");
    QPointer<UpdateCheckWindow> closed = open("/held.json");
    first->show();
    second->show();
    closed->show();
    // All three requests must have arrived before one window is closed, so that its answer is
    // still outstanding at that point.
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 3; }));
    EXPECT_TRUE(first->checking() && second->checking() && closed->checking());

    EXPECT_TRUE(closed->close());
    // Closing ends the check at once, although the server has not answered yet.
    EXPECT_FALSE(closed->checking());
    server.release_held();
    ASSERT_TRUE(answered(first));
    ASSERT_TRUE(answered(second));
    EXPECT_TRUE(wait_until([&] { return closed.isNull(); }));  // deleted on close
    // The condition cannot come true, so this just keeps events running for 200 ms. A late answer
    // to the closed window would have time to arrive and do harm.
    wait_until([] { return false; }, 200);
    EXPECT_EQ(text_of(first, "update_status_value"),
              QStringLiteral("Clearvane 1.2.0 is available."));
    EXPECT_EQ(text_of(second, "update_status_value"),
              QStringLiteral("Clearvane 1.2.0 is available."));
    // Three requests were made but two events are logged: the closed window records nothing.
    EXPECT_EQ(events_of("update_check").size(), 2u);
    // These two were not closed, so they still exist and the test has to delete them.
    delete first.data();
    delete second.data();
}

TEST_F(UpdateWindowTest, UnknownAndBrokenMessagesAreLogged) {
    server.set_json("/m.json", R"({"latest_version": "1.0.1"})");
    std::unique_ptr<UpdateCheckWindow> window(open("/m.json"));
    ASSERT_TRUE(answered(window.get()));

    // A message kind the window does not know is logged and otherwise ignored, so the status from
    // the finished check stays.
    window->handle_message({"update_progress", std::string(600, 'z')});
    EXPECT_EQ(text_of(window.get(), "update_status_value"),
              QStringLiteral("Clearvane is up to date."));
    const std::vector<EventRecord> unknown = events_of("update_queue_unknown_event");
    ASSERT_EQ(unknown.size(), 1u);
    const std::string event = unknown[0]["payload"]["event"].get<std::string>();
    // The logged text would be 619 characters long: 18 for the opening bracket, name, comma and
    // space, 600 letters and the closing bracket. It is cut to 500, and its start stays readable.
    EXPECT_EQ(event.size(), 500u);
    EXPECT_EQ(event.substr(0, 20), "(update_progress, zz");

    // The kind is known but the content is a string where a record belongs. The window must end in
    // its failure state and log the problem instead of letting the error escape.
    window->handle_message({"update_ok", "not a record"});
    EXPECT_EQ(text_of(window.get(), "update_status_value"),
              QStringLiteral("Could not check for updates."));
    EXPECT_TRUE(text_of(window.get(), "update_info_label")
                    .startsWith(QStringLiteral("Error: Internal update-window error: ")));
    const std::vector<EventRecord> broken = events_of("update_queue_dispatch_error");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0]["payload"]["event"], "(update_ok, not a record)");
    EXPECT_FALSE(broken[0]["payload"]["error"].get<std::string>().empty());
}

TEST_F(UpdateWindowTest, NoNetworkAccessUntilTheUserAsks) {
    // Set before the main window is opened, so that any check it starts would reach this server
    // and be counted.
    ScopedEnv address(UPDATE_MANIFEST_URL_ENV, server.url("/m.json").toStdString());
    server.set_json("/m.json", R"({"latest_version": "1.0.1"})");
    ui::ClearvaneApp& main_window = fixture.open_window();
    main_window.show();
    // A plain wait with a condition that stays false; connections made during start-up would show
    // up in the count afterwards.
    wait_until([] { return false; }, 700);  // start-up, the first queue polls and more
    EXPECT_EQ(server.connections(), 0);

    QAction* check_action = nullptr;
    // The action is found by its visible text, so renaming the menu entry makes the assertion
    // below fail.
    for (QAction* action : main_window.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Check for Updates")) check_action = action;
    }
    ASSERT_NE(check_action, nullptr);
    check_action->trigger();
    // Found among the children of the main window, which therefore owns it; the test must not
    // delete it.
    auto* window = main_window.findChild<UpdateCheckWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(answered(window));
    // The count goes from 0 to exactly 1, so the connection comes from this request alone.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(text_of(window, "update_status_value"), QStringLiteral("Clearvane is up to date."));
}

}  // namespace
}  // namespace clearvane::testing
