#include "ui_core/worker_channel.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QMetaObject>

#include "storage/activity_log.hpp"
#include "ui_core/exception_report.hpp"

namespace clearvane::ui {

void WorkerLink::post(std::string kind, std::function<void()> handler) {
    enqueue(std::move(kind), std::move(handler), false);
}

void WorkerLink::post_latest(std::string kind, std::function<void()> handler) {
    enqueue(std::move(kind), std::move(handler), true);
}

void WorkerLink::enqueue(std::string kind, std::function<void()> handler, bool replace) {
    std::function<void()> replaced;  // destroyed after the lock is released
    const std::lock_guard<std::mutex> lock(mutex_);
    if (channel_ == nullptr) return;
    if (replace) {
        const auto same = std::find_if(queue_.begin(), queue_.end(),
                                       [&kind](const Message& m) { return m.kind == kind; });
        if (same != queue_.end()) {
            replaced = std::exchange(same->handler, std::move(handler));
            return;
        }
    }
    queue_.push_back(Message{std::move(kind), std::move(handler)});
    if (wake_pending_) return;
    wake_pending_ = true;
    // Invoked by name: the posted call holds only the method's index, so nothing the worker
    // wrote is read on the other side except through the queue above. The channel cannot go
    // away meanwhile: its destructor takes this mutex first.
    QMetaObject::invokeMethod(channel_, "deliver_next", Qt::QueuedConnection);
}

WorkerChannel::WorkerChannel(QObject* parent)
    : QObject(parent), link_(std::make_shared<WorkerLink>()) {
    link_->channel_ = this;
}

WorkerChannel::~WorkerChannel() {
    std::deque<WorkerLink::Message> dropped;  // destroyed after the lock is released
    const std::lock_guard<std::mutex> lock(link_->mutex_);
    link_->channel_ = nullptr;
    dropped.swap(link_->queue_);
}

void WorkerChannel::deliver_next() {
    WorkerLink::Message message;
    {
        const std::lock_guard<std::mutex> lock(link_->mutex_);
        if (link_->queue_.empty()) {
            link_->wake_pending_ = false;
            return;
        }
        message = std::move(link_->queue_.front());
        link_->queue_.pop_front();
        // One message per call, and the next call queued before this handler runs: a handler
        // that opens a dialog (a nested event loop) still sees later messages in order.
        if (link_->queue_.empty()) {
            link_->wake_pending_ = false;
        } else {
            QMetaObject::invokeMethod(this, "deliver_next", Qt::QueuedConnection);
        }
    }
    dispatch(message.kind, message.handler);
}

void WorkerChannel::dispatch(const std::string& kind, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        report_failure(kind, exception_type_name(error), error.what());
    } catch (...) {
        report_failure(kind, "unknown exception", "");
    }
}

void WorkerChannel::report_failure(const std::string& kind, const std::string& type_name,
                                   const std::string& message) {
    try {
        log_queue_dispatch_error(current_stack_trace() + type_name + ": " + message + "\n");
        log_event(EventKind::queue_dispatch_error, {{"kind", kind}, {"error", message}});
    } catch (...) {
        // Logging must never stop the next handler.
    }
    emit dispatch_failed(QStringLiteral("Internal error processing '") +
                         QString::fromStdString(kind) +
                         QStringLiteral("'. See the crash log and Activity Log."));
}

}  // namespace clearvane::ui
