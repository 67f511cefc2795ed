// Puts the cleanup windows on screen for the pictures in docs/ (not a test; built on request):
//   cleanup_screenshot_driver <workspace>
//       preview|preview_long|progress|complete|activity|restore|restored [seconds]
// It scans the workspace in Recommended mode, marks the low-risk rows plus one folder that is
// then swapped for a link (so the preview shows a blocked row) and opens the preview;
// "preview_long" highlights the row with the longest path instead. For the other stages the
// preview is approved at once; "progress" slows every Trash move down so the progress window
// stays up; "activity" opens the Activity Log from the summary with the run selected.
// "restore" then rebuilds one cleaned file (so that item shows as blocked), opens the restore
// window from the summary and unticks one row; "restored" also restores the ticked items. HOME
// and XDG_DATA_HOME should point at scratch folders: the Trash, settings and logs go there.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "core/scan_modes.hpp"
#include "restore/trash_move.hpp"
#include "storage/data_dirs.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/dialog_service.hpp"
#include "ui/main_window.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/theme.hpp"

namespace {

class DemoDialogs : public clearvane::ui::QtDialogService {
  public:
    explicit DemoDialogs(std::string stage) : stage_(std::move(stage)) {}

  protected:
    int present_modal(QDialog& dialog) override {
        auto& preview = static_cast<clearvane::ui::CleanupPreviewDialog&>(dialog);
        if (stage_ == "preview") {
            // The blocked row highlighted, so the detail frame gives its reason.
            dialog.findChild<QTableView*>(QStringLiteral("preview_table"))->selectRow(1);
            return QtDialogService::present_modal(dialog);
        }
        if (stage_ == "preview_long") {
            // The row with the longest path highlighted: the detail frame shows all of it.
            const auto& rows = preview.session().rows();
            std::size_t longest = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].item.path.size() > rows[longest].item.path.size()) longest = i;
            }
            dialog.findChild<QTableView*>(QStringLiteral("preview_table"))
                ->selectRow(static_cast<int>(longest));
            return QtDialogService::present_modal(dialog);
        }
        preview.approve();
        return dialog.result();
    }

  private:
    std::string stage_;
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
    auto dialogs = std::make_shared<DemoDialogs>(stage);
    clearvane::ui::ClearvaneApp window(dialogs);
    window.findChild<QLineEdit*>(QStringLiteral("scan_root_entry"))
        ->setText(QString::fromStdString(workspace.string()));
    window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"))
        ->setCurrentText(QString::fromStdString(clearvane::SCAN_MODE_RECOMMENDED));
    {
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"));
        emit combo->activated(combo->currentIndex());
    }
    window.show();
    window.action("scan_action")->trigger();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, workspace, stage] {
        if (window.scan_running() || window.all_items().empty()) return;
        poll->stop();
        window.action("select_low_action")->trigger();
        if (stage == "preview" || stage == "preview_long") {
            // One marked folder replaced by a link after the scan: the preview blocks it.
            const std::filesystem::path swapped = workspace / "web-app" / "dist";
            for (auto& item : window.all_items()) {
                if (item.path == swapped.string()) item.selected = true;
            }
            std::filesystem::rename(swapped, workspace / "web-app" / "dist-kept");
            std::filesystem::create_directory_symlink(workspace / "web-app" / "dist-kept", swapped);
            window.apply_filter();
        }
        QTimer::singleShot(300, &window, [&window] { window.action("cleanup_action")->trigger(); });
        if (stage == "activity") {
            auto* done = new QTimer(&window);
            QObject::connect(done, &QTimer::timeout, &window, [&window, done] {
                auto* complete = window.last_cleanup_complete_dialog();
                if (complete == nullptr) return;
                done->stop();
                complete->findChild<QPushButton*>(QStringLiteral("complete_activity_button"))
                    ->click();
                auto* log = window.findChild<clearvane::ui::ActivityLogWindow*>();
                if (log != nullptr) log->table()->selectRow(0);
            });
            done->start(100);
        }
        if (stage == "restore" || stage == "restored") {
            auto* done = new QTimer(&window);
            QObject::connect(done, &QTimer::timeout, &window, [&window, done, workspace, stage] {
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
                if (stage == "restored") restore->restore_approved();
            });
            done->start(100);
        }
    });
    poll->start(100);
    QTimer::singleShot(seconds * 1000, [] { std::_Exit(0); });
    return app.exec();
}
