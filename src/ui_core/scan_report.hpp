#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QString>

#include "core/records.hpp"

// The scan report (CSV) without its dialogs: rows, the atomic write and the texts of its
// outcome.
namespace clearvane::ui {

// Column names of the scan report, in order.
const std::vector<std::string>& SCAN_REPORT_HEADERS();

// Cleanup-time verdict of one candidate: pass flag and the validation note.
using CleanupVerdict = std::function<std::pair<bool, std::string>(const CleanupItem&)>;

// The final cleanup validation against the root of the last scan (none when unknown),
// with the whole catalogue enabled: what a cleanup started now would decide.
CleanupVerdict cleanup_time_verdict(std::optional<std::filesystem::path> scan_root);

// Moves the finished temporary file over the target in one step.
using ReplaceFile =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

// One report row for the candidate, ending in CR LF.
std::string scan_report_row(const CleanupItem& item, const std::pair<bool, std::string>& verdict);

// "clearvane_scan_report_YYYYMMDD_HHMMSS.csv" in local time.
std::string default_scan_report_file_name(std::chrono::system_clock::time_point now);

// A failed report write, with the operating system's error code when there is one.
class ScanReportError : public std::runtime_error {
  public:
    ScanReportError(const std::string& message, std::error_code code)
        : std::runtime_error(message), code_(code) {}
    const std::error_code& code() const { return code_; }

  private:
    std::error_code code_;
};

struct ScanReportSummary {
    std::filesystem::path path;
    std::uint64_t rows = 0;
    std::uint64_t bytes_found = 0;
};

// Writes the report for every item, in order, to a temporary file beside the target
// (platform AtomicFile), forces it to disk and renames it over the target. Throws on failure, after
// which the target is as it was and the temporary file is gone. The verdict is asked for every row
// as it is written.
ScanReportSummary write_scan_report(const std::filesystem::path& target,
                                    const std::vector<CleanupItem>& items,
                                    const CleanupVerdict& verdict, const ReplaceFile& replace = {});

// True for the failures a file held open by another program causes.
bool is_permission_failure(const std::error_code& code);

// The error box text for a failed export.
std::string scan_report_failure_message(bool permission_failure, const std::string& reason);

// "Scan report exported: {path} ({rows} row(s))"
QString scan_report_status_text(const ScanReportSummary& summary);

}  // namespace clearvane::ui
