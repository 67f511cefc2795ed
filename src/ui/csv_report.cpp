/*
 * Exports the scan results to a CSV file that the user picks. The steps run in a fixed order:
 * refuse an empty list, ask for the file, write it under a busy cursor, then either show the
 * failure or update the status line and log the export.
 */
#include "ui/csv_report.hpp"

#include <exception>
#include <filesystem>

#include <QWidget>
#include <nlohmann/json.hpp>

#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "storage/timestamps.hpp"
#include "ui/busy_cursor.hpp"
#include "ui/dialog_service.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace fs = std::filesystem;

bool export_scan_report(QWidget* window, DialogService& dialogs, std::vector<CleanupItem> items,
                        const CleanupVerdict& verdict,
                        const std::function<void(const QString&)>& set_status,
                        const ReplaceFile& replace) {
    if (items.empty()) {
        dialogs.show_info(window, QStringLiteral("There are no scan results to export as a scan "
                                                 "report."));
        return false;
    }
    const QString initial = QString::fromStdString(default_scan_report_file_name(wall_clock_now()));
    const QString chosen =
        dialogs.choose_save_file(window, QStringLiteral("Export Clearvane scan report"), initial,
                                 QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    // An empty answer means the user cancelled, which is no error and shows no box.
    if (chosen.isEmpty()) return false;
    // The file dialog answers with "/" on every system; the status line and the log show
    // the system's own separators.
    fs::path target = expand_user(path_from_qstring(chosen));
    target.make_preferred();
    // The dialog's default extension: a bare name gets ".csv".
    if (!target.has_extension() && target.has_filename()) target += ".csv";

    ScanReportSummary summary;
    // Stays empty on success; a message here is what marks the export as failed after the try
    // block.
    std::string failure;
    {
        BusyCursor busy;
        try {
            summary = write_scan_report(target, items, verdict, replace);
        } catch (const ScanReportError& error) {
            failure =
                scan_report_failure_message(is_permission_failure(error.code()), error.what());
        } catch (const std::exception& error) {
            failure = scan_report_failure_message(false, error.what());
        }
    }
    // The pointer is back to normal before the box appears.
    if (!failure.empty()) {
        dialogs.show_error(window, QString::fromStdString(failure));
        return false;
    }
    // The callback may be empty, and calling an empty std::function would throw.
    if (set_status) set_status(scan_report_status_text(summary));
    // ordered_json keeps the keys in the order they are added here.
    nlohmann::ordered_json payload;
    payload["path"] = path_to_text(summary.path);
    payload["rows"] = summary.rows;
    payload["bytes_found"] = summary.bytes_found;
    log_event(EventKind::scan_report_export, payload);
    return true;
}

}  // namespace clearvane::ui
