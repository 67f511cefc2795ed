// Puts the cleanup windows on screen for the pictures in docs/ (not a test; built on request):
//   cleanup_screenshot_driver <workspace> preview|progress|complete|restore [seconds]
// It scans the workspace in Recommended mode, marks the low-risk rows plus one folder that is
// then swapped for a link (so the preview shows a blocked row) and opens the preview. For
// "progress" and "complete" the preview is approved at once; "progress" slows every Trash move
// down so the progress window stays up. "restore" then rebuilds one cleaned file (so that
// item shows as blocked), opens the restore window from the summary and unticks one row. HOME and
// XDG_DATA_HOME should point at scratch folders: the Trash, settings and logs go there.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "core/scan_modes.hpp"
#include "restore/trash_move.hpp"
#include "storage/data_dirs.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/dialog_service.hpp"
#include "ui/main_window.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/theme.hpp"

namespace {

class DemoDialogs : public clearvane::ui::QtDialogService {
  public:
    explicit DemoDialogs(bool approve) : approve_(approve) {}
    int run_modal(QDialog& dialog) override {
        if (!approve_) {
            // The blocked row highlighted, so the detail frame gives its reason.
            dialog.findChild<QTableView*>(QStringLiteral("preview_table"))->selectRow(1);
            return QtDialogService::run_modal(dialog);
        }
        static_cast<clearvane::ui::CleanupPreviewDialog&>(dialog).approve();
        return dialog.result();
    }

  private:
    bool approve_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string stage = argv[2];
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 8;
    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    clearvane::set_resource_base_dir(CLEARVANE_SOURCE_DIR);
    if (stage == "progress") {
        clearvane::set_trash_function([](const std::filesystem::path& path,
                                         const std::optional<std::filesystem::path>& root) {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            return clearvane::move_to_freedesktop_trash(path, root);
        });
    } else {
        clearvane::install_freedesktop_trash();
    }
    const std::filesystem::path workspace = std::filesystem::path(argv[1]);
    auto dialogs = std::make_shared<DemoDialogs>(stage != "preview");
    clearvane::ui::ClearvaneApp window(dialogs);
    window.findChild<QLineEdit*>(QStringLiteral("scan_root_entry"))
        ->setText(QString::fromStdString(workspace.string()));
    window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"))
        ->setCurrentText(QString::fromStdString(clearvane::SCAN_MODE_RECOMMENDED));
    window.on_scan_mode_changed();
    window.show();
    window.start_scan();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, workspace, stage] {
        if (window.scan_running() || window.all_items().empty()) return;
        poll->stop();
        window.toggle_by_risk(clearvane::LOW_RISK);
        if (stage == "preview") {
            // One marked folder replaced by a link after the scan: the preview blocks it.
            const std::filesystem::path swapped = workspace / "web-app" / "dist";
            for (auto& item : window.all_items()) {
                if (item.path == swapped.string()) item.selected = true;
            }
            std::filesystem::rename(swapped, workspace / "web-app" / "dist-kept");
            std::filesystem::create_directory_symlink(workspace / "web-app" / "dist-kept", swapped);
            window.apply_filter();
        }
        QTimer::singleShot(300, &window, [&window] { window.start_cleanup(); });
        if (stage == "restore") {
            auto* done = new QTimer(&window);
            QObject::connect(done, &QTimer::timeout, &window, [&window, done, workspace] {
                auto* complete = window.last_cleanup_complete_dialog();
                if (complete == nullptr) return;
                done->stop();
                // Rebuilt since the cleanup: its place is taken, so it cannot come back.
                std::filesystem::create_directories(workspace / "api" / ".pytest_cache");
                complete->findChild<QPushButton*>(QStringLiteral("complete_restore_button"))
                    ->click();
                auto* restore = window.last_restore_dialog();
                if (restore == nullptr) return;
                auto* table = restore->findChild<QTableView*>(QStringLiteral("restore_table"));
                const auto& rows = restore->session().rows();
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (rows[i].candidate.path.find(".mypy_cache") != std::string::npos) {
                        restore->toggle_row(static_cast<int>(i));
                    }
                }
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (!rows[i].candidate.restorable()) table->selectRow(static_cast<int>(i));
                }
            });
            done->start(100);
        }
    });
    poll->start(100);
    QTimer::singleShot(seconds * 1000, [] { std::_Exit(0); });
    return app.exec();
}
