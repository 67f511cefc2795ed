#include "cleanup/recycle.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>

#include "core/text.hpp"
#include "platform/file_status.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

std::mutex& trash_mutex() {
    static std::mutex mutex;
    return mutex;
}

TrashFunction& trash_slot() {
    static TrashFunction trash;
    return trash;
}

// Absolute form with "." and ".." removed and the parent's links resolved. The last
// component is kept as it stands, so a link that took the place of a validated
// folder is moved itself and never the place it points at.
fs::path resolve_for_move(const fs::path& path) {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    fs::path name = absolute.filename();
    fs::path parent = absolute.parent_path();
    if (name.empty()) {
        name = parent.filename();
        parent = parent.parent_path();
    }
    if (name.empty()) return fs::canonical(absolute);
    return fs::canonical(parent) / name;
}

std::string error_text(const std::exception& error) {
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&error)) {
        return fs_error->code().message();
    }
    return error.what();
}

}  // namespace

bool note_indicates_windows_abort(const std::string& note) {
    static const char* const MARKERS[] = {"aborted",
                                          "abort",
                                          "cancel",
                                          "canceled",
                                          "cancelled",
                                          "error code 1223",
                                          "error_cancelled",
                                          "operation canceled",
                                          "operation cancelled"};
    const std::string lower = ascii_lower(note);
    return std::any_of(std::begin(MARKERS), std::end(MARKERS),
                       [&](const char* marker) { return lower.find(marker) != std::string::npos; });
}

bool path_exists(const fs::path& path) {
    return safe_stat(path).has_value();
}

OkNote shell_move_single(const fs::path& path, const ShellDeleteFunction& shell) {
    if (!path_exists(path)) return {false, "Path no longer exists."};
    std::error_code ec;
    const bool is_folder = fs::is_directory(path, ec);
    if (std::string reason = windows_recycle_long_path_block_reason(path, is_folder && !ec);
        !reason.empty()) {
        return {false, std::move(reason)};
    }
    ShellDeleteOutcome outcome;
    try {
        const fs::path resolved = resolve_for_move(path);
        outcome = shell({resolved});
    } catch (const std::exception& error) {
        return {false, "Recycle Bin API failed: " + error_text(error)};
    }
    if (!outcome.called) return {false, "Recycle Bin API failed: " + outcome.error_text};
    if (outcome.any_operations_aborted) {
        return {false,
                "Operation aborted or canceled by Windows/user; Clearvane skipped this item with "
                "no confirmed change."};
    }
    if (outcome.return_code == 0) return {true, "Moved to Recycle Bin."};
    return {false, "Recycle Bin API returned error code " + std::to_string(outcome.return_code) +
                       "; no change was confirmed by Clearvane."};
}

OkNote shell_move_batch(const std::vector<fs::path>& paths, const ShellDeleteFunction& shell) {
    std::vector<fs::path> resolved;
    resolved.reserve(paths.size());
    for (const auto& path : paths) {
        if (!path_exists(path)) {
            return {false, PRE_BATCH_MISSING_PREFIX +
                               " path no longer exists before batch move: " + path_to_text(path)};
        }
        try {
            resolved.push_back(resolve_for_move(path));
        } catch (const std::exception& error) {
            return {false, "Could not resolve path before batch move: " + path_to_text(path) +
                               " (" + error_text(error) + ")"};
        }
    }
    if (resolved.empty()) return {true, "No paths needed a Recycle Bin move."};
    ShellDeleteOutcome outcome;
    try {
        outcome = shell(resolved);
    } catch (const std::exception& error) {
        return {false, "Batched Recycle Bin API failed: " + error_text(error)};
    }
    if (!outcome.called) return {false, "Batched Recycle Bin API failed: " + outcome.error_text};
    if (outcome.any_operations_aborted) {
        return {false,
                "Batched operation aborted or canceled; Clearvane will retry remaining existing "
                "targets one by one so skipped items do not stop the whole cleanup."};
    }
    if (outcome.return_code == 0) {
        return {true, "Moved " + format_count(resolved.size()) +
                          " target(s) to Recycle Bin in one batched request."};
    }
    return {false, "Batched Recycle Bin API returned error code " +
                       std::to_string(outcome.return_code) +
                       "; Clearvane will try safe fallback for this chunk."};
}

OkNote move_to_recycle_bin_windows(const fs::path& path) {
    if (!is_windows()) return {false, "Windows Recycle Bin API is only available on Windows."};
    return shell_move_single(path, shell_recycle_paths);
}

OkNote move_paths_to_recycle_bin_windows(const std::vector<fs::path>& paths) {
    if (!is_windows()) return {false, "Batched Recycle Bin moves are only available on Windows."};
    return shell_move_batch(paths, shell_recycle_paths);
}

void set_trash_function(TrashFunction trash) {
    std::lock_guard<std::mutex> lock(trash_mutex());
    trash_slot() = std::move(trash);
}

TrashFunction installed_trash_function() {
    std::lock_guard<std::mutex> lock(trash_mutex());
    return trash_slot();
}

OkNote move_to_trash_with(const fs::path& path, const TrashFunction& trash) {
    if (!trash) return {false, TRASH_UNAVAILABLE_NOTE};
    try {
        TrashOutcome outcome = trash(path);
        if (outcome.ok) return {true, "Moved to Trash.", outcome.location};
        if (outcome.error_text.empty()) return {false, "The Trash move failed."};
        return {false, outcome.error_text};
    } catch (const std::exception& error) {
        return {false, error_text(error)};
    }
}

OkNote move_to_recycle_bin(const fs::path& path) {
    if (is_windows()) return move_to_recycle_bin_windows(path);
    return move_to_trash_with(path, installed_trash_function());
}

OkNote WindowsShellTransfer::move_one(const fs::path& path) {
    return shell_move_single(path, shell_);
}

OkNote WindowsShellTransfer::move_batch(const std::vector<fs::path>& paths) {
    return shell_move_batch(paths, shell_);
}

OkNote TrashTransfer::move_one(const fs::path& path) {
    return move_to_trash_with(path, trash_);
}

OkNote TrashTransfer::move_batch(const std::vector<fs::path>& /*paths*/) {
    return {false, "Batched Recycle Bin moves are only available on Windows."};
}

std::shared_ptr<RecycleTransfer> platform_recycle_transfer() {
    if (is_windows()) return std::make_shared<WindowsShellTransfer>();
    return std::make_shared<TrashTransfer>(installed_trash_function());
}

}  // namespace clearvane
