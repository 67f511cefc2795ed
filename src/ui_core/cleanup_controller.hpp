#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "cleanup/recycle.hpp"
#include "cleanup/run.hpp"
#include "core/records.hpp"
#include "ui_core/worker_channel.hpp"
#include "ui_core/worker_threads.hpp"

namespace clearvane::ui {

// The dry-run preview's state, without widgets: the items handed in (copies, in the order
// given), the cleanup-time gate's answer for each, computed once, and the user's checks.
class CleanupPreviewSession {
  public:
    struct Row {
        CleanupItem item;  // item.selected is the row's check
        bool valid = false;
        std::string note;  // the gate's note ("Validated." for a valid item)
        bool selected_at_open = false;
    };

    // Validates every item; an item that fails is unchecked.
    CleanupPreviewSession(std::vector<CleanupItem> selected,
                          std::optional<std::filesystem::path> scan_root);

    const std::vector<Row>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }

    // Flips a valid row's check and returns ""; a blocked row stays unchecked and the
    // returned text is the warning to show.
    std::string toggle(std::size_t row);
    void select_all_valid();
    void deselect_all();
    // Puts every check back as it was when the preview opened (Cancel).
    void restore_selection();

    std::string summary_text() const;
    // What the checked valid rows would free on disk (frees_sentence); "" when unknown.
    std::string frees_text() const;
    // "Ready", "Long path" or "Blocked".
    std::string safety_text(std::size_t row) const;
    std::string detail_text(std::size_t row) const;

    // Checked rows that passed validation, in the order handed in.
    std::vector<CleanupItem> approved_items() const;

  private:
    std::vector<Row> rows_;
};

// The window's side of a cleanup run, without widgets: logs the approval, runs the worker
// on a background thread, relays its progress, and on the user-interface thread classifies
// the results, writes the manifests and logs the per-item and summary events.
class CleanupController : public QObject {
    Q_OBJECT
  public:
    explicit CleanupController(QObject* parent = nullptr);
    ~CleanupController() override;

    // Effects that tests replace: the move facility (the system's own when empty), the
    // activity log and the manifest writer (the real ones when empty).
    void set_transfer(std::shared_ptr<RecycleTransfer> transfer) {
        transfer_ = std::move(transfer);
    }
    void set_event_logger(CleanupEventLogger logger) { log_event_ = std::move(logger); }
    void set_manifest_writer(CleanupManifestWriter writer) { write_manifest_ = std::move(writer); }

    // From start() until the results have been applied.
    bool running() const { return running_; }

    // Logs "cleanup_preview" for the approved items and starts the worker with its own copies.
    // False (and nothing logged) while a run is active or when nothing is approved. The run
    // keeps `scan_root` to the end: its manifest names the folder its items were moved from,
    // whatever the window scans meanwhile.
    bool start(std::vector<CleanupItem> approved, std::optional<std::filesystem::path> scan_root);

  signals:
    // One worker progress step, on the user-interface thread.
    void progress(quint64 current, quint64 total, QString detail, QString stage);
    // The run is over; manifests are written and every event is logged. unexpected_error is
    // empty unless something outside the expected outcomes ended the worker early.
    void finished(const clearvane::CleanupFinishSummary& summary, const QString& unexpected_error);
    // Applying the results failed in an unexpected way; the run is over all the same.
    void finish_failed(const QString& type_name, const QString& message);

  private:
    void apply_outcome(const CleanupRunOutcome& outcome);

    std::shared_ptr<RecycleTransfer> transfer_;
    CleanupEventLogger log_event_;
    CleanupManifestWriter write_manifest_;
    std::optional<std::filesystem::path> run_root_;
    bool running_ = false;
    WorkerChannel channel_;
    // After the channel: a worker still running is joined before the channel goes away.
    WorkerThreads threads_;
};

}  // namespace clearvane::ui

Q_DECLARE_METATYPE(clearvane::CleanupFinishSummary)
