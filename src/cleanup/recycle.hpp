#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cleanup/validation.hpp"
#include "platform/shell_recycle.hpp"

namespace clearvane {

// The marker the cleanup run looks for to learn that a batch moved nothing.
inline const std::string PRE_BATCH_MISSING_PREFIX = "PRE_BATCH_MISSING:";
inline const std::string TRASH_UNAVAILABLE_NOTE =
    "Trash support unavailable on this OS. Install Qt 6.2 or later and run the Clearvane "
    "desktop application, which moves items to the desktop Trash, or run Clearvane on Windows.";

// Consecutive sub-lists of `size` elements (the last may be shorter); 0 counts as 1.
template <typename T>
std::vector<std::vector<T>> chunked(const std::vector<T>& items, std::size_t size) {
    if (size == 0) size = 1;
    std::vector<std::vector<T>> chunks;
    for (std::size_t start = 0; start < items.size(); start += size) {
        const std::size_t end = std::min(items.size(), start + size);
        chunks.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                            items.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

// Does the note say that Windows or the user aborted or cancelled?
bool note_indicates_windows_abort(const std::string& note);

// The existence test every move and the run use: links followed, so a dangling
// link does not exist.
bool path_exists(const std::filesystem::path& path);

// One undoable shell request; tests put a fake shell in place of the real one.
using ShellDeleteFunction =
    std::function<ShellDeleteOutcome(const std::vector<std::filesystem::path>& resolved)>;

OkNote move_to_recycle_bin_windows(const std::filesystem::path& path);
OkNote move_paths_to_recycle_bin_windows(const std::vector<std::filesystem::path>& paths);

// The same moves with a given shell and without the Windows-only guard.
OkNote shell_move_single(const std::filesystem::path& path, const ShellDeleteFunction& shell);
OkNote shell_move_batch(const std::vector<std::filesystem::path>& paths,
                        const ShellDeleteFunction& shell);

// A move-to-Trash facility installed by the desktop layer (the engine has none of
// its own). ok false carries the facility's error text.
struct TrashOutcome {
    bool ok = false;
    std::string error_text;
    // The item's new place inside the Trash ("" when the facility does not say).
    std::string location = {};
};
using TrashFunction = std::function<TrashOutcome(const std::filesystem::path& path)>;

// Installs the process-wide Trash facility; an empty function removes it.
void set_trash_function(TrashFunction trash);
TrashFunction installed_trash_function();

// Hands the path, unchanged, to the facility; the unavailable note without one.
OkNote move_to_trash_with(const std::filesystem::path& path, const TrashFunction& trash);

// The platform dispatch for single moves: the Windows shell on Windows, the
// installed Trash facility elsewhere.
OkNote move_to_recycle_bin(const std::filesystem::path& path);

// How the cleanup run moves things: singly, and in batches where the transfer can.
class RecycleTransfer {
  public:
    virtual ~RecycleTransfer() = default;
    // True when many paths can go in one request.
    virtual bool batches() const = 0;
    virtual OkNote move_one(const std::filesystem::path& path) = 0;
    // One pair for the whole list; paths validated by the caller just before.
    virtual OkNote move_batch(const std::vector<std::filesystem::path>& paths) = 0;
};

class WindowsShellTransfer : public RecycleTransfer {
  public:
    explicit WindowsShellTransfer(ShellDeleteFunction shell = shell_recycle_paths)
        : shell_(std::move(shell)) {}
    bool batches() const override { return true; }
    OkNote move_one(const std::filesystem::path& path) override;
    OkNote move_batch(const std::vector<std::filesystem::path>& paths) override;

  private:
    ShellDeleteFunction shell_;
};

class TrashTransfer : public RecycleTransfer {
  public:
    explicit TrashTransfer(TrashFunction trash) : trash_(std::move(trash)) {}
    bool batches() const override { return false; }
    OkNote move_one(const std::filesystem::path& path) override;
    OkNote move_batch(const std::vector<std::filesystem::path>& paths) override;

  private:
    TrashFunction trash_;
};

// The real transfer of this system: the Windows shell on Windows, otherwise the
// Trash facility installed at this moment (or none, and every move says so).
std::shared_ptr<RecycleTransfer> platform_recycle_transfer();

}  // namespace clearvane
