#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "restore/restore.hpp"
#include "ui_core/worker_channel.hpp"
#include "ui_core/worker_threads.hpp"

namespace clearvane::ui {

// The restore window's state, without widgets: one run, the state of each of its moved
// items, and the user's ticks. Only items that are in the Trash can be ticked; they
// start ticked.
class RestoreSession {
  public:
    struct Row {
        RestoreCandidate candidate;
        bool checked = false;
    };

    explicit RestoreSession(CleanupRunInfo run = {}, std::vector<RestoreCandidate> candidates = {});

    const CleanupRunInfo& run() const { return run_; }
    const std::vector<Row>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }

    // False (and nothing changes) for an item that cannot be restored.
    bool set_checked(std::size_t row, bool checked);
    void select_all_restorable();
    void deselect_all();

    std::size_t checked_count() const;
    // What pressing "Restore approved items" will do, in words.
    std::string plan_text() const;
    std::string detail_text(std::size_t row) const;
    // Paths of the ticked items, in manifest order.
    std::vector<std::string> approved_paths() const;

  private:
    CleanupRunInfo run_;
    std::vector<Row> rows_;
};

// The window's side of a restore, without widgets: looks up the states, puts the
// approved items back on a background thread, then writes the manifests and logs the
// events on the user-interface thread.
class RestoreController : public QObject {
    Q_OBJECT
  public:
    using LocationFactory = std::function<std::unique_ptr<RecycleLocation>()>;

    explicit RestoreController(QObject* parent = nullptr);

    // Effects tests replace; the real ones when left empty.
    void set_location_factory(LocationFactory factory) { make_location_ = std::move(factory); }
    void set_event_logger(RestoreEventLogger logger) { log_event_ = std::move(logger); }
    void set_manifest_writer(RestoreManifestWriter writer) { write_manifest_ = std::move(writer); }

    // The state of every moved item of the run now.
    std::vector<RestoreCandidate> plan(const CleanupRunInfo& run) const;

    bool running() const { return running_; }
    // Starts putting the approved items back; false while a restore runs or when nothing is
    // approved.
    bool start(const CleanupRunInfo& run, std::vector<std::string> approved_paths);

  signals:
    void progress(quint64 current, quint64 total, QString path);
    void finished(const clearvane::RestoreFinishSummary& summary);

  private:
    std::unique_ptr<RecycleLocation> location() const;

    LocationFactory make_location_;
    RestoreEventLogger log_event_;
    RestoreManifestWriter write_manifest_;
    bool running_ = false;
    WorkerChannel channel_;
    // After the channel: a worker still running is joined before the channel goes away.
    WorkerThreads threads_;
};

}  // namespace clearvane::ui

Q_DECLARE_METATYPE(clearvane::RestoreFinishSummary)
