#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace clearvane::ui {

// The threads of one controller's workers. None is detached: a finished thread is joined when
// the next one starts, and the destructor joins every thread still running, so no worker is
// left behind when the program shuts down. A worker holds only copies and a relay, so joining
// it never waits for the window.
class WorkerThreads {
  public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `work` on a new thread.
    void start(std::function<void()> work);
    // Waits for every thread started here.
    void join_all();
    // Threads started and not yet joined.
    std::size_t count() const;

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void join_finished();

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace clearvane::ui
