/*
 * Runs jobs on a fixed set of threads fed from one bounded queue. One mutex guards the queue, the
 * count of running jobs and the stop flag; workers sleep until a job or the stop flag appears, and
 * drain lets the caller work through the queue and then wait for what is still running.
 */
#include "scanner/task_pool.hpp"

#include <algorithm>
#include <chrono>

namespace clearvane {

TaskPool::TaskPool(unsigned workers, std::size_t queue_limit)
    : queue_limit_(std::max<std::size_t>(queue_limit, 1)) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        // Set under the mutex, so a worker between testing the flag and going to sleep cannot miss
        // the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    job_ready_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void TaskPool::submit(std::function<void()> job) {
    std::function<void()> oldest;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= queue_limit_) {
            oldest = std::move(queue_.front());
            queue_.pop_front();
        }
        queue_.push_back(std::move(job));
    }
    job_ready_.notify_one();
    // Run after the lock is released, or the workers could not take jobs meanwhile.
    if (oldest) oldest();
}

bool TaskPool::try_submit_first(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || queue_.size() >= queue_limit_) return false;
        queue_.push_front(std::move(job));
    }
    job_ready_.notify_one();
    return true;
}

void TaskPool::drain(const std::function<void()>& tick) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!queue_.empty()) {
                job = std::move(queue_.front());
                queue_.pop_front();
            } else if (running_ == 0) {
                return;
            } else {
                job_done_.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
        if (job) {
            job();
        } else if (tick) {
            tick();
        }
    }
}

void TaskPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        job_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job();
        lock.lock();
        --running_;
        job_done_.notify_all();
    }
}

unsigned default_scan_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1.
    return std::clamp(hardware, 1u, 8u);
}

}  // namespace clearvane
