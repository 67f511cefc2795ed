/*
 * Builds the scan report as CSV text and puts it in place of the target file in one step.
 * write_scan_report sends the byte order mark, the header line and one scan_report_row per item
 * into an AtomicFile, and commits only after the last row, so control reaches the rename with a
 * whole report or not at all. The verdict callback, usually from cleanup_time_verdict, fills the
 * last column as each row is made. Failures of the file system leave as ScanReportError;
 * is_permission_failure sorts its code and so selects between the two texts of
 * scan_report_failure_message.
 */
#include "ui_core/scan_report.hpp"

#include <string_view>

#include "cleanup/validation.hpp"
#include "core/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"
#include "scanner/path_length.hpp"
#include "storage/timestamps.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace fs = std::filesystem;

namespace {

// Goes once, before the header; spreadsheet programs such as Excel use it to recognise the text as
// UTF-8.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view ROW_END = "\r\n";

std::string bool_text(bool value) {
    return value ? "True" : "False";
}

}  // namespace

// The position of a name is its only tie to the values: scan_report_row lists its fields in this
// same order, and nothing checks the match. Add, move or remove a column in both places.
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
    // The closure owns its copy of the root, so it may outlive the caller's variable. Validation
    // runs anew on every call and nothing is remembered between items.
    return [root = std::move(scan_root)](const CleanupItem& item) {
        const OkNote result = validate_cleanup_candidate(item, root);
        return std::make_pair(result.ok, result.note);
    };
}

std::string scan_report_row(const CleanupItem& item, const std::pair<bool, std::string>& verdict) {
    // The note of a passing item stands alone, while a failing one is marked: {false, "outside
    // root"} gives "BLOCKED: outside root".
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
        // A flag places the commas, not the content of the row, so an empty field such as a blank
        // note still takes up its column.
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

// Only filesystem_error is translated here; an exception of another type, for instance one thrown
// by the verdict, reaches the caller unchanged.
ScanReportSummary write_scan_report(const fs::path& target, const std::vector<CleanupItem>& items,
                                    const CleanupVerdict& verdict, const ReplaceFile& replace) {
    ScanReportSummary summary;
    summary.path = target;
    try {
        // Declared inside the try block, so that it is destroyed during unwinding, before the
        // handler below builds its message.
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
            // Added with saturation: a sum beyond the 64-bit range must not wrap round to a small
            // total.
            summary.bytes_found = add_saturating(summary.bytes_found, item.size_bytes);
        }
        // Has to follow the last write. The summary's counts reach the caller only if this
        // succeeds, because a throw skips the return.
        file.commit(replace);
    } catch (const fs::filesystem_error& error) {
        // Uses the code's own text and the target path instead of error.what(), so that the
        // message names the file the user chose.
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
        // The raw numbers are compared only within the system category, since in the generic
        // category the same values are errno numbers with other meanings.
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
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for the row count's place.
    return QStringLiteral("Scan report exported: %1 (%2 row(s))")
        .arg(qstring_from_path(summary.path), QString::fromStdString(format_count(summary.rows)));
}

}  // namespace clearvane::ui
