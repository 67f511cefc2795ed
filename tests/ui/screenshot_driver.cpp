// Opens the main window on a workspace, scans it, marks the low-risk rows and highlights the
// second row (or, with SELECT_PATH set, the first row whose path holds that text), then stays
// open for a few seconds so the screen can be captured:
//   screenshot_driver <workspace> [seconds]
// HOME should point at a scratch folder; the window saves its settings there.
#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "core/scan_modes.hpp"
#include "storage/data_dirs.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    // The icons and header image as shipped, not as copied beside this helper.
    clearvane::set_resource_base_dir(CLEARVANE_SOURCE_DIR);
    clearvane::ui::ClearvaneApp window;
    window.findChild<QLineEdit*>(QStringLiteral("scan_root_entry"))
        ->setText(QString::fromLocal8Bit(argv[1]));
    window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"))
        ->setCurrentText(QString::fromStdString(clearvane::SCAN_MODE_RECOMMENDED));
    {
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"));
        emit combo->activated(combo->currentIndex());
    }
    window.show();
    window.action("scan_action")->trigger();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (window.scan_running() || window.all_items().empty()) return;
        poll->stop();
        window.action("select_low_action")->trigger();
        window.sort_by(clearvane::ui::Column::risk);
        auto* tree = window.findChild<QTableView*>(QStringLiteral("tree"));
        int row = 1;
        if (const char* wanted = std::getenv("SELECT_PATH")) {
            const QString text = QString::fromLocal8Bit(wanted);
            for (int r = 0; r < tree->model()->rowCount(); ++r) {
                const QString path = tree->model()
                                         ->index(r, tree->model()->columnCount() - 1)
                                         .data(Qt::ToolTipRole)
                                         .toString();
                if (path.contains(text)) {
                    row = r;
                    break;
                }
            }
        }
        tree->selectRow(row);
        // What a reviewer checks on the picture: how many rows fit at the default size, with
        // the inspector showing the highlighted row.
        QTimer::singleShot(500, &window, [&window, tree] {
            if (std::getenv("SHOW_ROWS") != nullptr) {
                for (QObject* child : window.centralWidget()->children()) {
                    auto* w = qobject_cast<QWidget*>(child);
                    if (w == nullptr || !w->isVisible()) continue;
                    std::fprintf(stderr, "  %-28s y=%4d h=%4d\n",
                                 w->objectName().toLocal8Bit().constData(), w->y(), w->height());
                }
            }
            std::fprintf(stderr, "window %dx%d, table rows visible: %d\n", window.width(),
                         window.height(),
                         tree->viewport()->height() / tree->verticalHeader()->defaultSectionSize());
        });
    });
    poll->start(100);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
    QTimer::singleShot(seconds * 1000, &app, [&window] { window.close(); });
    return app.exec();
}
