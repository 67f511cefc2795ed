#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace clearvane {

// The Windows shell's file-operation values the Recycle Bin move uses.
inline constexpr unsigned WINDOWS_FO_DELETE = 3;
inline constexpr unsigned WINDOWS_FOF_ALLOWUNDO = 64;
inline constexpr unsigned WINDOWS_FOF_WANTNUKEWARNING = 16384;
inline constexpr int WINDOWS_ERROR_CANCELLED = 1223;

// What one undoable shell delete request answered.
struct ShellDeleteOutcome {
    // False when the request could not be made at all (no shell entry point, not
    // Windows, a path that cannot be expressed); error_text then says why.
    bool called = false;
    std::string error_text;
    int return_code = 0;
    bool any_operations_aborted = false;
};

// The shell's path list: every path as UTF-16 followed by one NUL, and one more
// NUL after the last, so the list ends in two.
std::u16string shell_path_list(const std::vector<std::filesystem::path>& paths);

// One undoable delete request (a move to the Recycle Bin) for already resolved
// absolute paths, with no owner window and Windows' own prompts left on. Outside
// Windows the request is never made and the outcome says so.
ShellDeleteOutcome shell_recycle_paths(const std::vector<std::filesystem::path>& resolved);

}  // namespace clearvane
