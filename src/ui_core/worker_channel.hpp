#pragma once

#include <deque>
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
    // Thread-safe. The handler runs later on the channel's thread, in the order posted. It
    // must capture values, or objects that live at least as long as the channel (its owner):
    // a channel that is destroyed drops whatever is still waiting.
    void post(std::string kind, std::function<void()> handler);
    // Like post, but a handler of the same kind that is still waiting is replaced by this one
    // (in its place in the order): for progress reports, where only the newest one matters
    // and a fast worker must not flood the user-interface thread.
    void post_latest(std::string kind, std::function<void()> handler);

  private:
    friend class WorkerChannel;
    struct Message {
        std::string kind;
        std::function<void()> handler;
    };
    void enqueue(std::string kind, std::function<void()> handler, bool replace);

    std::mutex mutex_;
    WorkerChannel* channel_ = nullptr;
    std::deque<Message> queue_;
    bool wake_pending_ = false;
};

// Carries work from worker threads to the user-interface thread: the one way the desktop's
// workers (scan, cleanup, restore, log loading, update check) hand anything back. The
// messages wait in the link's queue under its mutex; the queued call that wakes the channel
// carries nothing, so every byte a worker hands over crosses under that mutex. Each message
// is its own queued call, so other events interleave as they would with queued signals.
//
// Each handler runs under a guard: one that throws is written to the crash log and logged as
// "queue_dispatch_error", dispatch_failed reports the status text, and later handlers still
// run.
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
    // event, dispatch_failed. For failures that the window catches itself.
    void report_failure(const std::string& kind, const std::string& type_name,
                        const std::string& message);

  signals:
    void dispatch_failed(const QString& status);

  private:
    // Runs the oldest waiting message. Invoked by name from the worker's side, so that the
    // queued call holds no data of its own.
    Q_INVOKABLE void deliver_next();

    std::shared_ptr<WorkerLink> link_;
};

}  // namespace clearvane::ui
