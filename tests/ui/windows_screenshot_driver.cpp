// Puts one secondary window on screen and saves a picture of it for docs/ (not a test; built
// on request, run by scripts/window_screenshots.sh):
//   windows_screenshot_driver
//   settings|settings_lists|analysis|activity|safety|about|shortcuts|bundle <out.png>
// HOME should point at a scratch folder: settings and the activity log go there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "core/rules.hpp"
#include "core/scan_modes.hpp"
#include "storage/activity_log.hpp"
#include "storage/data_dirs.hpp"
#include "ui/about_window.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/insights_window.hpp"
#include "ui/main_window.hpp"
#include "ui/safety_window.hpp"
#include "ui/scan_settings_window.hpp"
#include "ui/shortcuts_window.hpp"
#include "ui/theme.hpp"

namespace {

using clearvane::CleanupItem;
using nlohmann::ordered_json;

// Builds one finding without any file on disk behind it. Label, risk, kind and description come
// from the rule that rule_key names, so the key has to be one that find_rule knows: the result is
// read at once.
CleanupItem demo_item(const std::string& path, const std::string& rule_key, std::uint64_t size,
                      std::uint64_t files) {
    const clearvane::CleanupRule* rule = clearvane::find_rule(rule_key);
    CleanupItem item;
    item.id = item.path = path;
    // Without a slash in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // path becomes the name. For /home/dev/projects/web-shop/dist the name is dist.
    item.name = path.substr(path.find_last_of('/') + 1);
    item.rule_key = rule_key;
    item.category = rule->label;
    item.risk = rule->risk;
    item.item_type = rule->kind;
    item.size_bytes = size;
    item.file_count = files;
    // Age and timestamp are constants, so these fields do not depend on the day the picture is
    // taken.
    item.age_days = 21;
    item.modified_ts = 1765000000.0;
    item.reason = rule->description;
    item.longest_path_chars = path.size();
    return item;
}

// Returns 22 made-up findings, largest first. write_demo_log picks rows by index from this order,
// so adding, removing or resizing an entry can change which items its log shows. Sizes are written
// as shifts, << 20 for MiB and << 10 for KiB: 612ull << 20 is 641,728,512 bytes.
std::vector<CleanupItem> demo_items() {
    const std::string ws = "/home/dev/projects";
    std::vector<CleanupItem> items = {
        demo_item(ws + "/web-shop/node_modules", "node_modules", 612ull << 20, 48211),
        demo_item(ws + "/admin-ui/node_modules", "node_modules", 389ull << 20, 30112),
        demo_item(ws + "/docs-site/node_modules", "node_modules", 158ull << 20, 12044),
        demo_item(ws + "/ml-pipeline/.venv", "python_venv", 846ull << 20, 22510),
        demo_item(ws + "/web-shop/dist", "generic_build", 42ull << 20, 310),
        demo_item(ws + "/game-engine/build", "cmake_build", 1210ull << 20, 5410),
        demo_item(ws + "/rust-cli/target", "rust_java_target", 2034ull << 20, 9120),
        demo_item(ws + "/api-gateway/bin", "dotnet_build", 96ull << 20, 402),
        demo_item(ws + "/api-gateway/obj", "dotnet_build", 58ull << 20, 388),
        demo_item(ws + "/ml-pipeline/__pycache__", "python_cache", 3ull << 20, 64),
        demo_item(ws + "/ml-pipeline/src/__pycache__", "python_cache", 1ull << 20, 41),
        demo_item(ws + "/ml-pipeline/.pytest_cache", "python_test_state", 220ull << 10, 12),
        demo_item(ws + "/ml-pipeline/.mypy_cache", "python_test_state", 31ull << 20, 2210),
        demo_item(ws + "/web-shop/coverage", "javascript_test_artifacts", 14ull << 20, 220),
        demo_item(ws + "/web-shop/.eslintcache", "javascript_cache_files", 410ull << 10, 1),
        demo_item(ws + "/web-shop/.DS_Store", "os_junk", 12ull << 10, 1),
        demo_item(ws + "/web-shop/.next", "javascript_cache", 188ull << 20, 3100),
        demo_item(ws + "/admin-ui/.yarn/cache", "yarn_project_cache", 265ull << 20, 1420),
        demo_item(ws + "/game-engine/CMakeCache.txt", "cmake_cache", 64ull << 10, 1),
        demo_item(ws + "/ml-pipeline/logs", "project_log_folders", 77ull << 20, 340),
        demo_item(ws + "/web-shop/tmp", "project_temp_folders", 9ull << 20, 88),
    };
    // demo_item needs a known rule, so this entry is built as node_modules and then given its
    // custom key and category. Risk, item type and reason stay those of node_modules.
    CleanupItem custom = demo_item(ws + "/web-shop/.turbo", "node_modules", 36ull << 20, 640);
    custom.rule_key = "custom_target:.turbo";
    custom.category = "Custom target: .turbo";
    items.push_back(custom);
    // Puts the 2034 MiB target folder first and the 12 KiB .DS_Store last. Being stable, the sort
    // would keep entries of equal size in the order listed above.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; });
    return items;
}

// Makes one audit row, for the preview list as well as for the cleanup results. The outcome is
// written to both result and status, so the two cannot differ; preview rows pass it empty because
// nothing has been moved at that point.
ordered_json audit(const CleanupItem& item, const std::string& action, bool ok,
                   const std::string& status, const std::string& note) {
    return ordered_json{{"path", item.path},
                        {"category", item.category},
                        {"risk", item.risk},
                        {"size", item.size_text()},
                        {"size_bytes", item.size_bytes},
                        {"file_count", item.file_count},
                        {"action", action},
                        {"ok", ok},
                        {"result", status},
                        {"note", note},
                        {"cleanup_mode", "detailed"},
                        {"status", status}};
}

// Logs one made-up session in the order it would happen: scan, report export, preview, four single
// items, cleanup summary, support bundle. The list must hold at least 18 items, since index 17 is
// read. The file paths in the events are only text; no report, manifest or bundle is created here.
void write_demo_log(const std::vector<CleanupItem>& items) {
    // The byte total is a rounded constant: the demo sizes add up to about 6.36 billion bytes.
    clearvane::log_event(clearvane::EventKind::scan, {{"root", "/home/dev/projects"},
                                                      {"scan_mode", "Recommended"},
                                                      {"items_found", items.size()},
                                                      {"bytes_found", 6400000000ull}});
    clearvane::log_event(clearvane::EventKind::scan_report_export,
                         {{"path", "/home/dev/clearvane_scan_report_20261215_101502.csv"},
                          {"rows", items.size()},
                          {"bytes_found", 6400000000ull}});
    // In the sorted list these are logs (77 MiB), .turbo (36 MiB), tmp (9 MiB) and src/__pycache__
    // (1 MiB).
    std::vector<CleanupItem> chosen = {items[9], items[12], items[15], items[17]};
    // Starts as an explicit array, because a default ordered_json is null and would be logged as
    // null if no row were added.
    ordered_json preview = ordered_json::array();
    for (const auto& item : chosen)
        preview.push_back(audit(item, "preview_selected", true, "", ""));
    clearvane::log_event(clearvane::EventKind::cleanup_preview,
                         {{"selected_count", chosen.size()},
                          {"selected_bytes", 50000000},
                          {"planned_cleanup_mode", "detailed"},
                          {"preview_items", preview}});
    ordered_json moved = ordered_json::array();
    ordered_json skipped = ordered_json::array();
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        // Index 2, the tmp folder, plays the declined item and the other three count as moved. The
        // literal 3 and 1 in the cleanup event below have to follow this choice.
        const bool skip = i == 2;
        ordered_json row =
            skip ? audit(chosen[i], "skipped_no_change", false, "skipped",
                         "Operation aborted or canceled by Windows/user; Clearvane skipped this "
                         "item with no confirmed change.")
                 : audit(chosen[i], "moved_to_recycle_bin", true, "moved", "Moved to Trash.");
        // Each row is logged by itself and also kept, because the closing cleanup event carries
        // the rows again, split by outcome.
        clearvane::log_event(clearvane::EventKind::cleanup_item, row);
        (skip ? skipped : moved).push_back(row);
    }
    clearvane::log_event(
        clearvane::EventKind::cleanup,
        {{"moved_count", 3},
         {"skipped_count", 1},
         {"blocked_count", 0},
         {"failed_count", 0},
         {"bytes_removed", 49000000},
         {"cleanup_mode", "detailed (one request per item)"},
         {"manifest_json", "/home/dev/.clearvane/manifests/cleanup_20261215_101733.json"},
         {"manifest_csv", "/home/dev/.clearvane/manifests/cleanup_20261215_101733.csv"},
         {"moved_items", moved},
         {"skipped_items", skipped}});
    clearvane::log_event(clearvane::EventKind::support_bundle_exported,
                         {{"path", "/home/dev/clearvane_support_20261215_102010.zip"}});
}

}  // namespace

// The exit code tells the caller how it went: 0 picture saved, 1 no picture, 2 too few arguments,
// 3 no window for the given name.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    // Both arguments are copied before QApplication exists, since its constructor removes the
    // options Qt knows from argv and moves the rest up.
    const std::string which = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    clearvane::set_resource_base_dir(CLEARVANE_SOURCE_DIR);

    clearvane::ui::ClearvaneApp window;
    window.findChild<QLineEdit*>(QStringLiteral("scan_root_entry"))
        ->setText(QStringLiteral("/home/dev/projects"));
    window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"))
        ->setCurrentText(QString::fromStdString(clearvane::SCAN_MODE_RECOMMENDED));
    {
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("scan_mode_combo"));
        // setCurrentText does not emit activated, which Qt keeps for a choice made by the user, so
        // the signal is sent by hand to run whatever is connected to it.
        emit combo->activated(combo->currentIndex());
    }
    window.show();
    const std::vector<CleanupItem> items = demo_items();

    // Branches that share the capture at the end set this pointer; those that open a modal dialog
    // take their own picture and leave it null.
    QWidget* target = nullptr;
    if (which == "settings" || which == "settings_lists") {
        // The store is changed before the action is triggered, so the values are in place when the
        // settings window opens.
        window.settings_store().edit().custom_target_names = {".turbo", "generated-docs",
                                                              "tmp-screens"};
        window.settings_store().edit().exclude_entries = {"/home/dev/projects/client-archive",
                                                          "fixtures", "~/keep"};
        window.settings_store().edit().disabled_builtin_rule_keys = {"composer_vendor"};
        window.action("scan_settings_action")->trigger();
        auto* settings = window.findChild<clearvane::ui::ScanSettingsWindow*>();
        auto* tabs = settings->findChild<QTabWidget*>(QStringLiteral("scan_settings_tabs"));
        if (which == "settings") {
            // Tabs count from 0, so this is the second one, while settings_lists shows the third.
            tabs->setCurrentIndex(1);
        } else {
            tabs->setCurrentIndex(2);
            // The text is only put in the box and no button is pressed, so the picture shows
            // pending input, with the second row of the list selected.
            settings->findChild<QPlainTextEdit*>(QStringLiteral("target_input"))
                ->setPlainText(QStringLiteral("storybook-static, .parcel-cache"));
            settings->findChild<QTableView*>(QStringLiteral("target_list"))->selectRow(1);
        }
        target = settings;
    } else if (which == "analysis") {
        // No scan runs here: the findings are handed over as a finished result, before the action
        // opens the analysis.
        window.finish_scan(items);
        window.action("insights_action")->trigger();
        target = window.findChild<clearvane::ui::InsightsWindow*>();
    } else if (which == "activity") {
        // The events have to be logged before the window opens on them.
        write_demo_log(items);
        window.action("activity_log_action")->trigger();
        auto* log = window.findChild<clearvane::ui::ActivityLogWindow*>();
        log->table()->selectRow(1);
        target = log;
    } else if (which == "safety") {
        window.action("safety_action")->trigger();
        target = window.findChild<clearvane::ui::SafetyWindow*>();
    } else if (which == "about") {
        window.action("about_action")->trigger();
        target = window.findChild<clearvane::ui::AboutWindow*>();
    } else if (which == "shortcuts") {
        window.action("shortcuts_action")->trigger();
        target = window.findChild<clearvane::ui::ShortcutsWindow*>();
    } else if (which == "edit_entry") {
        // "Edit selected" on a long exclusion: the edit box shows the whole path.
        window.settings_store().edit().exclude_entries = {
            "/home/dev/projects/client-archive/2024/northwind-logistics/warehouse-dashboard/"
            "legacy-build-output"};
        window.action("scan_settings_action")->trigger();
        auto* settings = window.findChild<clearvane::ui::ScanSettingsWindow*>();
        settings->findChild<QTabWidget*>(QStringLiteral("scan_settings_tabs"))->setCurrentIndex(3);
        settings->findChild<QTableView*>(QStringLiteral("exclusion_list"))->selectRow(0);
        // The timer has to be armed before click(), which does not return while the modal dialog
        // is open; the dialog's own event loop then fires it.
        QTimer::singleShot(2500, [out] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !dialog->grab().save(out)) std::_Exit(1);
            // _Exit ends the process on the spot, without destructors and without first closing
            // the dialog.
            std::_Exit(0);
        });
        settings->findChild<QPushButton*>(QStringLiteral("edit_exclusion_button"))->click();
        // Reached only if click() returns before the timer has fired, so no picture was taken.
        return 1;
    } else if (which == "bundle") {
        // The save dialog is modal: take the picture while it is open.
        QTimer::singleShot(2500, [out] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !dialog->grab().save(out)) std::_Exit(1);
            std::_Exit(0);
        });
        window.action("support_bundle_action")->trigger();
        return 1;
    }
    // Catches a name that matches no branch as well as a window that findChild did not find.
    if (target == nullptr) return 3;
    // Two seconds in the event loop give the window time to be laid out and painted. grab()
    // renders the widget with its children, so other windows lying over it do not show in the
    // picture.
    QTimer::singleShot(2000, [target, out] {
        target->raise();
        if (!target->grab().save(out)) std::_Exit(1);
        std::_Exit(0);
    });
    // The timer normally ends the process, so exec() returns only if the application quits before
    // it fires.
    return app.exec();
}
