/*
 * Shared support for the window tests: one application for the whole process, a window in a
 * scratch home, and helpers that drive a scan or a cleanup as a user would. A test opens the
 * window first, then scans, then cleans; the helpers trigger the window's own actions and wait
 * until the work behind them has finished.
 */
#include "ui_test_support.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "restore/trash_move.hpp"
#include "support/headless_app.hpp"
#include "ui/cleanup_preview_dialog.hpp"

namespace clearvane::testing {

QApplication& qt_app() {
    // Never destroyed: tearing the application down after main() has returned races Qt's own
    // thread-local storage.
    static QApplication* app = new_headless_app("ui_tests");
    return *app;
}

// home is declared before home_env, so its folder exists when the environment is pointed at it,
// and that happens before the application is created.
WindowFixture::WindowFixture() : home_env(home.root()) {
    qt_app();
}

WindowFixture::~WindowFixture() {
    if (window) {
        // A run still under way finishes first; its worker only holds copies.
        wait_until([this] { return !window->cleanup_running(); }, 30000);
        window.reset();
    }
}

ui::ClearvaneApp& WindowFixture::open_window() {
    window = std::make_unique<ui::ClearvaneApp>(dialogs);
    return *window;
}

ui::ClearvaneApp& WindowFixture::reopen_window() {
    // Closes the old window first; assigning in open_window alone would build the new one while
    // the old one still lived.
    window.reset();
    return open_window();
}

QString status_text(const ui::ClearvaneApp& window) {
    const auto* label = window.findChild<QLabel*>(QStringLiteral("status_label"));
    return label != nullptr ? label->text() : QString();
}

void WindowFixture::scan_work_recommended() {
    find<QComboBox>("scan_mode_combo")
        ->setCurrentText(QString::fromStdString(SCAN_MODE_RECOMMENDED));
    {
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("scan_mode_combo"));
        // setCurrentText does not emit activated, which Qt reserves for a user's choice, so the
        // signal is sent by hand.
        emit combo->activated(combo->currentIndex());
    }
    find<QLineEdit>("scan_root_entry")->setText(QString::fromStdString(work.root().string()));
    window->action("scan_action")->trigger();
    // A scan that finds nothing runs into the timeout. The assertion leaves only this helper; the
    // calling test goes on.
    ASSERT_TRUE(
        wait_until([&] { return !window->scan_running() && !window->all_items().empty(); }));
}

void WindowFixture::clean_low_risk_rows() {
    window->action("select_low_action")->trigger();
    dialogs->on_modal = [](QDialog& dialog) {
        static_cast<ui::CleanupPreviewDialog&>(dialog).approve();
    };
    window->action("cleanup_action")->trigger();
    ASSERT_TRUE(wait_until([&] {
        return !window->cleanup_running() && window->last_cleanup_complete_dialog() != nullptr;
    }));
}

std::string WindowFixture::read_data_file(const std::string& relative) const {
    const auto path = data_dir() / relative;
    return std::filesystem::exists(path) ? read_file_bytes(path) : std::string();
}

ToolRun run_tool(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return {};
    process.write(input);
    // Without this a tool that reads its input to the end would keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAll().toStdString()};
}

DesktopTrashInstalled::DesktopTrashInstalled() {
    install_freedesktop_trash();
}

DesktopTrashInstalled::~DesktopTrashInstalled() {
    set_trash_function({});
}

}  // namespace clearvane::testing
