#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/validation.hpp"
#include "platform/shell_recycle.hpp"

namespace clearvane {

// The marker the cleanup run looks for to learn that a batch moved nothing.
inline const std::string PRE_BATCH_MISSING_PREFIX = "PRE_BATCH_MISSING:";
inline const std::string TRASH_UNAVAILABLE_NOTE =
    "Trash support unavailable on this OS. Run the Clearvane desktop application, which moves "
    "items to the desktop Trash, or run Clearvane on Windows.";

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

// Does the note say that Windows or the user aborted or cancelled? Only for results that
// carry no status of their own; the run decides from the shell's answer (MoveAnswer).
bool note_indicates_windows_abort(const std::string& note);

// What a move request came to, as the shell or the Trash answered it.
enum class MoveAnswer {
    moved,         // the request was made and reported success
    missing,       // a path was gone before the request; nothing was asked
    outside_root,  // a resolved path lies outside the scan root; nothing was asked
    declined,      // the shell's abort flag or ERROR_CANCELLED: the user or Windows declined
    failed,        // the request was made, or refused here, and nothing was confirmed
    not_issued,    // the request could not be made (no shell, a path not resolvable)
};

// The pair every move reports, with the answer the cleanup run classifies by.
struct MoveOutcome : OkNote {
    MoveAnswer answer = MoveAnswer::failed;
};

// True when the request certainly moved nothing, so a path that is gone afterwards was not
// taken by it.
bool move_request_touched_nothing(MoveAnswer answer);

// The note of a move refused because its resolved path left the scan root.
inline const std::string NOTE_OUTSIDE_SCAN_ROOT =
    "Refused: target is outside the folder that was scanned.";

// The existence test every move and the run use: links followed, so a dangling
// link does not exist.
bool path_exists(const std::filesystem::path& path);

// One undoable shell request; tests put a fake shell in place of the real one.
using ShellDeleteFunction =
    std::function<ShellDeleteOutcome(const std::vector<std::filesystem::path>& resolved)>;

OkNote move_to_recycle_bin_windows(const std::filesystem::path& path);
OkNote move_paths_to_recycle_bin_windows(const std::vector<std::filesystem::path>& paths);

// The same moves with a given shell and without the Windows-only guard. With a scan root,
// every path is checked, after its parent chain has been resolved for the request, to lie
// inside the resolved root; otherwise nothing is asked (answer outside_root).
MoveOutcome shell_move_single(const std::filesystem::path& path, const ShellDeleteFunction& shell,
                              const std::optional<std::filesystem::path>& scan_root = {});
MoveOutcome shell_move_batch(const std::vector<std::filesystem::path>& paths,
                             const ShellDeleteFunction& shell,
                             const std::optional<std::filesystem::path>& scan_root = {});

// A move-to-Trash facility installed by the desktop layer. ok false carries the facility's
// error text; `refused` marks a move refused before anything was asked of the file system
// (a folder on the way became a link, the item left the scan root).
struct TrashOutcome {
    bool ok = false;
    std::string error_text;
    // The item's new place inside the Trash ("" when the facility does not say).
    std::string location = {};
    bool refused = false;
};
// The path as the run names it, and the scan root (when known) that must hold it.
using TrashFunction = std::function<TrashOutcome(
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& scan_root)>;

// The note of a move refused because a folder on the way changed at the last moment.
inline const std::string NOTE_CHANGED_BEFORE_MOVE =
    "Refused: a folder on the way to the target changed right before the move; nothing was "
    "moved.";

// Called with the path right before the last check of a move (the shell's final-path
// comparison, the Trash's descriptor-relative rename); tests swap a link in here. An empty
// function removes it.
using LastStepHook = std::function<void(const std::filesystem::path& path)>;
void set_last_step_hook(LastStepHook hook);
void run_last_step_hook(const std::filesystem::path& path);

// Installs the process-wide Trash facility; an empty function removes it.
void set_trash_function(TrashFunction trash);
TrashFunction installed_trash_function();

// Hands the path, unchanged, to the facility with the scan root; the unavailable note
// without one. With a scan root, the path's resolved form must lie inside the resolved root
// first.
MoveOutcome move_to_trash_with(const std::filesystem::path& path, const TrashFunction& trash,
                               const std::optional<std::filesystem::path>& scan_root = {});

// The platform dispatch for single moves: the Windows shell on Windows, the
// installed Trash facility elsewhere.
OkNote move_to_recycle_bin(const std::filesystem::path& path);

// How the cleanup run moves things: singly, and in batches where the transfer can. The scan
// root, when known, is checked against every resolved path at the moment of the request.
class RecycleTransfer {
  public:
    virtual ~RecycleTransfer() = default;
    // True when many paths can go in one request.
    virtual bool batches() const = 0;
    virtual MoveOutcome move_one(const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& scan_root) = 0;
    // One outcome for the whole list; paths validated by the caller just before.
    virtual MoveOutcome move_batch(const std::vector<std::filesystem::path>& paths,
                                   const std::optional<std::filesystem::path>& scan_root) = 0;
};

class WindowsShellTransfer : public RecycleTransfer {
  public:
    explicit WindowsShellTransfer(ShellDeleteFunction shell = shell_recycle_paths)
        : shell_(std::move(shell)) {}
    bool batches() const override { return true; }
    MoveOutcome move_one(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& scan_root) override;
    MoveOutcome move_batch(const std::vector<std::filesystem::path>& paths,
                           const std::optional<std::filesystem::path>& scan_root) override;

  private:
    ShellDeleteFunction shell_;
};

class TrashTransfer : public RecycleTransfer {
  public:
    explicit TrashTransfer(TrashFunction trash) : trash_(std::move(trash)) {}
    bool batches() const override { return false; }
    MoveOutcome move_one(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& scan_root) override;
    MoveOutcome move_batch(const std::vector<std::filesystem::path>& paths,
                           const std::optional<std::filesystem::path>& scan_root) override;

  private:
    TrashFunction trash_;
};

// Whether a run over this many validated items moves them in batched requests: only where
// the transfer batches, and only from CLEANUP_BATCH_THRESHOLD items on.
inline constexpr std::size_t CLEANUP_BATCH_THRESHOLD = 25;
inline constexpr std::size_t CLEANUP_BATCH_CHUNK_SIZE = 40;
bool cleanup_uses_batches(bool transfer_batches, std::size_t validated_count);

// The real transfer of this system: the Windows shell on Windows, otherwise the
// Trash facility installed at this moment (or none, and every move says so).
std::shared_ptr<RecycleTransfer> platform_recycle_transfer();

}  // namespace clearvane
