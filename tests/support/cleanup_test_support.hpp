#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/recycle.hpp"
#include "core/rules.hpp"
#include "scanner/walk.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

inline const std::string FAKE_ABORT_NOTE =
    "Operation aborted or canceled by Windows/user; Clearvane skipped this item with no confirmed "
    "change.";
inline const std::string FAKE_FAILURE_NOTE = "Trash refused the move: device busy";

// Takes paths away into a holding folder, the way the Trash does; nothing is deleted. Items
// named in `decline` are answered like a declined prompt, those in `refuse` like a failed
// move, and while held every move waits for release().
class FakeTransfer : public RecycleTransfer {
  public:
    explicit FakeTransfer(std::filesystem::path bin) : bin_(std::move(bin)) {
        std::filesystem::create_directories(bin_);
    }

    bool batches() const override { return false; }

    MoveOutcome move_one(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>&) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            released_.wait(lock, [this] { return !held_; });
            --waiting_;
        }
        const std::string name = path.parent_path().filename().string();
        if (decline.count(name) > 0) return answer(false, FAKE_ABORT_NOTE, MoveAnswer::declined);
        if (refuse.count(name) > 0) return answer(false, FAKE_FAILURE_NOTE, MoveAnswer::failed);
        std::filesystem::rename(path, bin_ / std::to_string(++count_));
        std::lock_guard<std::mutex> lock(mutex_);
        moved_.push_back(path);
        return answer(true, "Moved to Trash.", MoveAnswer::moved);
    }

    MoveOutcome move_batch(const std::vector<std::filesystem::path>&,
                           const std::optional<std::filesystem::path>&) override {
        return answer(false, "batches are not used outside Windows", MoveAnswer::not_issued);
    }

    static MoveOutcome answer(bool ok, const std::string& note, MoveAnswer kind) {
        MoveOutcome outcome;
        outcome.ok = ok;
        outcome.note = note;
        outcome.answer = kind;
        return outcome;
    }

    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    bool someone_waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_ > 0;
    }
    std::vector<std::filesystem::path> moved() {
        std::lock_guard<std::mutex> lock(mutex_);
        return moved_;
    }

    // Project folder names (the parent of the moved folder); set before a run starts.
    std::set<std::string> decline;
    std::set<std::string> refuse;

  private:
    std::filesystem::path bin_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
    std::atomic<int> count_{0};
    std::vector<std::filesystem::path> moved_;
};

// A Node project "<project>" in the tree with a "dist" build folder, and the candidate a
// scan would report for that folder.
inline CleanupItem dist_item(const TempTree& tree, const std::string& project) {
    tree.file_with(project + "/package.json", "{}");
    tree.file_with(project + "/dist/main.js", "console.log(1);");
    // Joined as the walk joins names, with the system's own separator.
    CleanupItem item = item_from_path(tree.path(project) / "dist", *find_rule("generic_build"));
    item.selected = true;
    return item;
}

}  // namespace clearvane::testing
