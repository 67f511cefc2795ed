#include "ui_core/worker_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace clearvane::ui {
namespace {

// A gate the workers wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        opened_cv.wait(lock, [this] { return opened; });
    }
    void open() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        opened_cv.notify_all();
    }
};

TEST(WorkerThreads, FinishedThreadsAreJoinedAtTheNextStartAndTheRestAtTheEnd) {
    Gate gate;
    std::atomic<int> finished{0};
    {
        WorkerThreads threads;
        threads.start([&] { ++finished; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (finished.load() < 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(finished.load(), 1);
        // The first one has ended (or is about to): a start joins it once its flag is set.
        threads.start([&] {
            gate.wait();
            ++finished;
        });
        threads.start([&] {
            gate.wait();
            ++finished;
        });
        EXPECT_GE(threads.count(), 2u);
        EXPECT_LE(threads.count(), 3u);
        gate.open();
    }  // the destructor joins whatever still runs
    EXPECT_EQ(finished.load(), 3);
}

}  // namespace
}  // namespace clearvane::ui
