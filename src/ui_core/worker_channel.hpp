#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <QString>

namespace clearvane::ui {

class WorkerChannel;

// What a worker thread holds: posting after the channel is gone does nothing, so a worker
// that outlives the window never touches freed memory.
class WorkerLink {
  public:
    // Thread-safe. The handler runs later on the channel's thread and must capture values
    // only (never pointers to window objects).
    void post(std::string kind, std::function<void()> handler);

  private:
    friend class WorkerChannel;
    std::mutex mutex_;
    WorkerChannel* channel_ = nullptr;
};

// Carries work from worker threads to the user-interface thread as queued calls. Each
// handler runs under a guard: one that throws is written to the crash log and logged as
// "queue_dispatch_error", dispatch_failed reports the status text, and later handlers
// still run.
class WorkerChannel : public QObject {
    Q_OBJECT
  public:
    explicit WorkerChannel(QObject* parent = nullptr);
    ~WorkerChannel() override;

    // The handle workers post through.
    std::shared_ptr<WorkerLink> link() const { return link_; }
    // Runs one handler under the guard, on the calling thread.
    void dispatch(const std::string& kind, const std::function<void()>& handler);
    // What the guard does for a handler that threw: crash log, "queue_dispatch_error"
    // event, dispatch_failed. For failures that other relays catch themselves.
    void report_failure(const std::string& kind, const std::string& type_name,
                        const std::string& message);

  signals:
    void dispatch_failed(const QString& status);

  private:
    std::shared_ptr<WorkerLink> link_;
};

}  // namespace clearvane::ui
