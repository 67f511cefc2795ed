#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "core/records.hpp"
#include "ui_core/scan_report.hpp"

class QWidget;

namespace clearvane::ui {

class DialogService;

// The window's export action: asks for the file through the dialogs, writes the report,
// sets the status line and logs "scan_report_export". Failures are shown in an error box;
// they change neither the status line nor the activity log. True when a report was written.
bool export_scan_report(QWidget* window, DialogService& dialogs, std::vector<CleanupItem> items,
                        const CleanupVerdict& verdict,
                        const std::function<void(const QString&)>& set_status,
                        const ReplaceFile& replace = {});

}  // namespace clearvane::ui
