#include "ui_core/worker_channel.hpp"

#include <exception>
#include <utility>

#include <QMetaObject>

#include "storage/activity_log.hpp"
#include "ui_core/exception_report.hpp"

namespace clearvane::ui {

void WorkerLink::post(std::string kind, std::function<void()> handler) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (channel_ == nullptr) return;
    WorkerChannel* channel = channel_;
    // The channel is the context object: the call is queued to its thread and dropped if
    // the channel is destroyed before it runs.
    QMetaObject::invokeMethod(
        channel,
        [channel, kind = std::move(kind), handler = std::move(handler)] {
            channel->dispatch(kind, handler);
        },
        Qt::QueuedConnection);
}

WorkerChannel::WorkerChannel(QObject* parent)
    : QObject(parent), link_(std::make_shared<WorkerLink>()) {
    link_->channel_ = this;
}

WorkerChannel::~WorkerChannel() {
    const std::lock_guard<std::mutex> lock(link_->mutex_);
    link_->channel_ = nullptr;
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
