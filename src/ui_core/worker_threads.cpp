/*
 * Runs each piece of work on its own thread and keeps the thread with a flag that its work sets at
 * the end. start() first joins the threads whose flag is set, then adds the new one. The mutex
 * guards the list only, and joins happen outside it.
 */
#include "ui_core/worker_threads.hpp"

#include <utility>

namespace clearvane::ui {

WorkerThreads::~WorkerThreads() {
    join_all();
}

void WorkerThreads::start(std::function<void()> work) {
    join_finished();
    // Shared by the thread and its entry, so the flag stays valid for both.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        // The flag is set however the work ends, so the thread is joined at the next start.
        struct MarkDone {
            std::atomic<bool>& flag;
            ~MarkDone() { flag.store(true); }
        } mark{*done};
        work();
    });
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({std::move(thread), std::move(done)});
}

void WorkerThreads::join_finished() {
    // Entries are moved out under the lock and joined after it, so count() need not wait for an
    // exiting thread.
    std::vector<Entry> finished;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Entry& entry : finished) entry.thread.join();
}

void WorkerThreads::join_all() {
    std::vector<Entry> all;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The swap leaves the list empty, so a second call finds nothing to join.
        all.swap(entries_);
    }
    for (Entry& entry : all) entry.thread.join();
}

std::size_t WorkerThreads::count() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace clearvane::ui
