#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace clearvane {

// A small pool for the scan's sizing and listing jobs. The queue is bounded: a caller that
// finds it full runs the oldest waiting job itself, so memory stays bounded and the
// caller's thread is one of the pool's hands. Jobs must not throw.
class TaskPool {
  public:
    TaskPool(unsigned workers, std::size_t queue_limit);
    // Drops jobs that have not started and joins the workers (running jobs finish).
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void submit(std::function<void()> job);
    // Queues a short job ahead of every waiting one; false, and nothing queued, when the
    // queue is full. Never runs a job on the caller.
    bool try_submit_first(std::function<void()> job);

    // Runs waiting jobs on the caller and waits for the running ones; `tick` is
    // called on the caller's thread about every 50 ms while it waits and may throw.
    void drain(const std::function<void()>& tick);

  private:
    void work();

    std::size_t queue_limit_;
    std::mutex mutex_;
    std::condition_variable job_ready_;
    std::condition_variable job_done_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Threads a scan uses when not told: the hardware's, at most 8, at least 1.
unsigned default_scan_threads();

}  // namespace clearvane
