
#include "platform/desktop_process.hpp"
#include "platform/os.hpp"
#include "restore/trash_move.hpp"
#include "ui/crash_handler.hpp"
#include "ui/desktop_entry.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"

#include <QGuiApplication>

namespace clearvane {

int run_desktop_application(int argc, char** argv) {
    ui::install_crash_handler();
    set_windows_app_user_model_id();
    enable_windows_dpi_awareness();
    ui::GuardedApplication app(argc, argv);
    // Outside Windows the cleanup moves go to the freedesktop Trash.
    if (!is_windows()) install_freedesktop_trash();
    QApplication::setApplicationName(QStringLiteral("Clearvane"));
    // Matches the installed desktop entry, so task bars and Wayland compositors put the
    // window under its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.clearvane.Clearvane"));
    ui::apply_theme(app);
    ui::ClearvaneApp window;
    window.show();
    app.exec();
    return 0;
}

}  // namespace clearvane
