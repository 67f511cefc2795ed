/*
 * Exports a support bundle and gathers the figures that go into it.
 * ClearvaneApp::support_bundle_snapshot copies the window's current state into a plain struct, and
 * export_support_bundle takes such a snapshot through the file dialog, the writing of the bundle,
 * the activity log and the closing message. The export touches the window only as a dialog parent
 * and through the set_status callback, so it needs no knowledge of ClearvaneApp.
 */
#include "ui/support_bundle_export.hpp"

#include <exception>
#include <filesystem>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "core/insights.hpp"
#include "core/records.hpp"
#include "platform/path_text.hpp"
#include "storage/activity_log.hpp"
#include "storage/data_dirs.hpp"
#include "ui/busy_cursor.hpp"
#include "ui/dialog_service.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace fs = std::filesystem;

// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what lets other files link to this one.
const QString SUPPORT_BUNDLE_UNAVAILABLE_TEXT = QStringLiteral(
    "This build of Clearvane was made without ZIP support, so it cannot create support "
    "bundles.\n\nThe log and manifest folders (File menu) hold the same files; you can send "
    "those instead.");

bool export_support_bundle(QWidget* window, DialogService& dialogs,
                           const SupportBundleSnapshot& snapshot,
                           const std::function<void(const QString&)>& set_status) {
    if (!support_bundles_available()) {
        dialogs.show_info(window, SUPPORT_BUNDLE_UNAVAILABLE_TEXT);
        return false;
    }
    const QString initial = QString::fromStdString(default_support_bundle_name());
    const QString chosen =
        dialogs.choose_save_file(window, QStringLiteral("Export Clearvane support bundle"), initial,
                                 QStringLiteral("ZIP files (*.zip);;All files (*.*)"));
    // An empty path means the dialog was cancelled. Leaving here writes nothing, logs nothing and
    // keeps the status text as it was.
    if (chosen.isEmpty()) return false;

    fs::path written;
    try {
        // The object lives only inside the try block, so it is destroyed before either the error
        // box or the success box opens, also when create_support_bundle throws.
        BusyCursor busy;
        written = create_support_bundle(path_from_qstring(chosen), snapshot);
    } catch (const std::exception& error) {
        dialogs.show_error(window, QStringLiteral("Could not create the support bundle:\n\n") +
                                       QString::fromStdString(error.what()));
        return false;
    }

    // The log and the messages use the path that create_support_bundle returned, not the one typed
    // into the dialog.
    const QString shown = qstring_from_path(written);
    log_event(EventKind::support_bundle_exported,
              nlohmann::ordered_json{{"path", path_to_text(written)}});
    // The callback is optional: calling an empty std::function would throw std::bad_function_call
    // after the bundle had already been written.
    if (set_status) set_status(QStringLiteral("Support bundle exported: ") + shown);
    dialogs.show_info(
        window,
        QStringLiteral("Support bundle created.\n\n") + shown +
            QStringLiteral("\n\nIt includes Clearvane logs, settings, recent manifests, and "
                           "system/app metadata. It does not include project file contents, "
                           "source code, .env files, or .git folders. Review the ZIP before "
                           "sending if local paths are sensitive."));
    return true;
}

}  // namespace clearvane::ui

namespace clearvane::ui {

// The totals cover all items, whatever the filter shows; only visible_count comes from the table
// model. The entry field and the model are checked for null, so without them the snapshot holds an
// empty root and a count of 0.
SupportBundleSnapshot ClearvaneApp::support_bundle_snapshot() {
    SupportBundleSnapshot snapshot;
    snapshot.scan_root = scan_root_entry_ != nullptr ? workspace_field_path() : "";
    snapshot.last_scan_root = last_scan_root_.value_or("");
    const UserSettings& current = settings();
    snapshot.scan_mode = scan_mode_text(store_.scan_mode());
    const std::vector<CleanupItem>& items = all_items();
    const ItemSummary tally = summarize(items);
    snapshot.candidate_count = tally.count;
    snapshot.total_reclaimable_bytes = tally.total_bytes;
    snapshot.selected_count = tally.marked;
    snapshot.selected_bytes = tally.marked_bytes;
    snapshot.low_risk_count = tally.low;
    snapshot.review_risk_count = tally.review;
    snapshot.caution_count = tally.caution;
    snapshot.visible_count = model_ != nullptr ? static_cast<std::uint64_t>(model_->rowCount()) : 0;
    // Categories without any bytes are dropped: rows of 1200 and 0 bytes leave one entry, the
    // 1200.
    for (const InsightRow& row : aggregate_insight_rows(items)) {
        if (row.size_bytes > 0) snapshot.category_totals.emplace_back(row.label, row.size_bytes);
    }
    // Of the custom targets, exclusions and disabled rules only the numbers are copied here, not
    // the names or entries themselves.
    snapshot.custom_targets_enabled = current.custom_targets_enabled;
    snapshot.custom_target_count = current.custom_target_names.size();
    snapshot.exclusion_count = current.exclude_entries.size();
    snapshot.disabled_builtin_rule_count = current.disabled_builtin_rule_keys.size();
    return snapshot;
}

}  // namespace clearvane::ui
