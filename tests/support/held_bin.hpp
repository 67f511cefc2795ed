/*
 * Stands in for a real trash location during a restore and lets a test stop the restore half-way.
 * The test and the bin share one State through a shared_ptr, and its mutex guards both the flag
 * and the entry set. A path has to be in entries before the restore looks it up. Lookups are
 * answered even while the bin is held; put_back is the step that waits for release().
 */
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "restore/restore.hpp"

namespace clearvane::testing {

// A bin in memory: one entry per original path until it is put back; while the bin is held
// every put-back waits, so a test can act during a restore.
class HeldBin : public RecycleLocation {
  public:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
        std::set<std::string> entries;

        void hold() {
            std::lock_guard<std::mutex> lock(mutex);
            held = true;
        }
        void release() {
            {
                // The inner scope unlocks before notify_all, so a woken put_back can take the
                // mutex at once.
                std::lock_guard<std::mutex> lock(mutex);
                held = false;
            }
            released.notify_all();
        }
    };

    explicit HeldBin(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<TrashEntry> entries_for(const std::filesystem::path& original) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->entries.count(original.string()) == 0) return {};
        TrashEntry entry;
        entry.original = original;
        entry.shell_id = "held:" + original.string();
        return {entry};
    }
    std::pair<bool, std::string> put_back(const TrashEntry& entry,
                                          const std::filesystem::path& original,
                                          const std::filesystem::path&,
                                          std::optional<bool>) override {
        std::unique_lock<std::mutex> lock(state_->mutex);
        // The wait gives up the mutex while it sleeps, so release() can get in. It has no timeout:
        // release() must come from another thread than the one restoring.
        state_->released.wait(lock, [this] { return !state_->held; });
        state_->entries.erase(entry.original.string());
        std::filesystem::create_directories(original);
        return {true, "Restored from the held bin."};
    }
    std::string name() const override { return "Trash"; }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace clearvane::testing
