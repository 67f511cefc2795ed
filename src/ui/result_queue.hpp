#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace clearvane::ui {

// One message from a worker to the user-interface thread. Only value types cross.
struct QueueMessage {
    std::string kind;  // "progress", "scan_done", "scan_cancelled", "scan_error", ...
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    std::string text;
    std::string stage;
    std::vector<CleanupItem> items;
    std::any payload;  // further value records of other workers (cleanup results)

    // A printable rendering for the activity log.
    std::string describe() const {
        std::string out = "(" + kind;
        if (kind == "progress")
            out += ", " + std::to_string(count) + ", " + text;
        else if (!text.empty())
            out += ", " + text;
        if (!items.empty()) out += ", [" + std::to_string(items.size()) + " items]";
        return out + ")";
    }
};

// First-in first-out; workers only put, the user-interface thread only takes.
class ResultQueue {
  public:
    void put(QueueMessage message) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
    }

    std::optional<QueueMessage> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (messages_.empty()) return std::nullopt;
        QueueMessage message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

  private:
    std::mutex mutex_;
    std::deque<QueueMessage> messages_;
};

}  // namespace clearvane::ui
