#include "ui/csv_report.hpp"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "cleanup/validation.hpp"
#include "core/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/path_length.hpp"
#include "storage/activity_log.hpp"
#include "storage/timestamps.hpp"
#include "ui/dialog_service.hpp"
#include "ui/qt_paths.hpp"

namespace clearvane::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view ROW_END = "\r\n";

std::string bool_text(bool value) {
    return value ? "True" : "False";
}

// Shows the busy pointer for the lifetime of the object.
class BusyCursor {
  public:
    BusyCursor() {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

const std::vector<std::string>& SCAN_REPORT_HEADERS() {
    static const std::vector<std::string> headers = {"selected",
                                                     "risk",
                                                     "path_safety",
                                                     "longest_path_chars",
                                                     "long_path_truncated",
                                                     "long_path_note",
                                                     "category",
                                                     "type",
                                                     "size_bytes",
                                                     "size",
                                                     "file_count",
                                                     "age_days",
                                                     "modified",
                                                     "path",
                                                     "reason",
                                                     "cleanup_time_safety"};
    return headers;
}

CleanupVerdict cleanup_time_verdict(std::optional<fs::path> scan_root) {
    return [root = std::move(scan_root)](const CleanupItem& item) {
        const OkNote result = validate_cleanup_candidate(item, root);
        return std::make_pair(result.ok, result.note);
    };
}

std::string scan_report_row(const CleanupItem& item, const std::pair<bool, std::string>& verdict) {
    const std::string safety = verdict.first ? verdict.second : "BLOCKED: " + verdict.second;
    const std::string fields[] = {bool_text(item.selected),
                                  risk_text(item.risk),
                                  item_path_safety_label(item),
                                  std::to_string(item.longest_path_chars),
                                  bool_text(item.long_path_truncated),
                                  item.long_path_note,
                                  item.category,
                                  item_kind_text(item.item_type),
                                  std::to_string(item.size_bytes),
                                  item.size_text(),
                                  std::to_string(item.file_count),
                                  std::to_string(item.age_days),
                                  item.modified_text(),
                                  item.path,
                                  item.reason,
                                  safety};
    std::string row;
    bool first = true;
    for (const auto& field : fields) {
        if (!first) row += ',';
        first = false;
        row += csv_field(field);
    }
    row += ROW_END;
    return row;
}

std::string default_scan_report_file_name(std::chrono::system_clock::time_point now) {
    return "clearvane_scan_report_" + local_file_stamp(now) + ".csv";
}

ScanReportSummary write_scan_report(const fs::path& target, const std::vector<CleanupItem>& items,
                                    const CleanupVerdict& verdict, const ReplaceFile& replace) {
    ScanReportSummary summary;
    summary.path = target;
    try {
        AtomicFile file(target);
        file.write(UTF8_BOM);
        std::string header;
        for (const auto& name : SCAN_REPORT_HEADERS()) {
            if (!header.empty()) header += ',';
            header += csv_field(name);
        }
        header += ROW_END;
        file.write(header);
        for (const auto& item : items) {
            file.write(scan_report_row(item, verdict(item)));
            ++summary.rows;
            summary.bytes_found = add_saturating(summary.bytes_found, item.size_bytes);
        }
        file.commit(replace);
    } catch (const fs::filesystem_error& error) {
        throw ScanReportError(error.code().message() + ": " + path_to_text(target), error.code());
    }
    return summary;
}

bool is_permission_failure(const std::error_code& code) {
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        return true;
    }
#ifdef _WIN32
    // Access denied, sharing violation and lock violation: how a file open in Excel fails.
    if (code.category() == std::system_category()) {
        const int value = code.value();
        return value == 5 || value == 32 || value == 33;
    }
#endif
    return false;
}

std::string scan_report_failure_message(bool permission_failure, const std::string& reason) {
    if (permission_failure) {
        return "Could not export the scan report because the file appears to be open or "
               "locked.\n\nClose Excel or any preview window using this file, then export "
               "again.\n\n" +
               reason;
    }
    return "Could not export the scan report:\n\n" + reason;
}

QString scan_report_status_text(const ScanReportSummary& summary) {
    return QStringLiteral("Scan report exported: %1 (%2 row(s))")
        .arg(qstring_from_path(summary.path), QString::fromStdString(format_count(summary.rows)));
}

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
    if (chosen.isEmpty()) return false;
    // The file dialog answers with "/" on every system; the status line and the log show
    // the system's own separators.
    fs::path target = expand_user(path_from_qstring(chosen));
    target.make_preferred();
    // The dialog's default extension: a bare name gets ".csv".
    if (!target.has_extension() && target.has_filename()) target += ".csv";

    ScanReportSummary summary;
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
    if (set_status) set_status(scan_report_status_text(summary));
    nlohmann::ordered_json payload;
    payload["path"] = path_to_text(summary.path);
    payload["rows"] = summary.rows;
    payload["bytes_found"] = summary.bytes_found;
    log_event(EventKind::scan_report_export, payload);
    return true;
}

}  // namespace clearvane::ui
