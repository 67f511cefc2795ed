// Opens the main window and its "Check for Updates" window against a manifest served on
// 127.0.0.1 that announces a newer release, then stays open for a few seconds so the screen
// can be captured:
//   update_window_driver [seconds]
// HOME should point at a scratch folder; the windows write their settings and log there.
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "http_test_server.hpp"
#include "storage/data_dirs.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"
#include "update_qt/manifest_fetch.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    clearvane::set_resource_base_dir(CLEARVANE_SOURCE_DIR);

    clearvane::testing::HttpTestServer server;
    server.set_json("/updates/windows-stable.json", R"({
  "product": "Clearvane",
  "channel": "windows-stable",
  "latest_version": "1.2.0",
  "release_date": "2026-12-01",
  "minimum_supported_version": "1.0.0",
  "download_url": "https://clearvane.app/download.html",
  "installer_url": "https://clearvane.app/downloads/Clearvane-Setup-1.2.0.exe",
  "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
  "release_notes": [
    "Scans of very large workspaces finish sooner and use less memory.",
    "The cleanup preview explains every refused item.",
    "Custom targets accept names with spaces."
  ]
})");
    qputenv(clearvane::UPDATE_MANIFEST_URL_ENV,
            server.url(QStringLiteral("/updates/windows-stable.json")).toUtf8());

    clearvane::ui::ClearvaneApp window;
    window.show();
    QTimer::singleShot(500, &window,
                       [&window] { window.action("update_check_action")->trigger(); });
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    QTimer::singleShot(seconds * 1000, &app, [&window] { window.close(); });
    return app.exec();
}
