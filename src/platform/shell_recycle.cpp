/*
 * Sends a group of paths to the Windows shell as one delete request that can be undone, and
 * reports the answer without judging it. The paths are first packed into the NUL-separated list
 * the shell expects. Failures to load or call the shell come back in the outcome, not as
 * exceptions.
 */
#include "platform/shell_recycle.hpp"

#include <exception>

#ifdef _WIN32
// windows.h first: shellapi.h relies on its types.
#include <windows.h>

#include <shellapi.h>
#endif

namespace clearvane {

// Two paths a and b give a, NUL, b, NUL, NUL.
std::u16string shell_path_list(const std::vector<std::filesystem::path>& paths) {
    std::u16string list;
    for (const auto& path : paths) {
        list += path.u16string();
        list += u'\0';
    }
    list += u'\0';
    // An empty list has no path to supply the first NUL, so one is added to keep the double
    // ending.
    if (paths.empty()) list += u'\0';
    return list;
}

#ifdef _WIN32
namespace {

std::string last_error_text(DWORD code) {
    return "Windows error " + std::to_string(static_cast<unsigned long>(code));
}

using ShFileOperationW = int(WINAPI*)(LPSHFILEOPSTRUCTW);

}  // namespace

ShellDeleteOutcome shell_recycle_paths(const std::vector<std::filesystem::path>& resolved) {
    ShellDeleteOutcome outcome;
    try {
        const std::u16string list = shell_path_list(resolved);
        // On Windows wchar_t is 16 bits wide, so units copy one to one, and the iterator range
        // keeps the embedded NULs.
        const std::wstring wide(list.begin(), list.end());

        HMODULE shell = LoadLibraryW(L"shell32.dll");
        if (shell == nullptr) {
            outcome.error_text =
                "shell32.dll could not be loaded (" + last_error_text(GetLastError()) + ")";
            return outcome;
        }
        auto operation = reinterpret_cast<ShFileOperationW>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHFileOperationW")));
        if (operation == nullptr) {
            outcome.error_text =
                "SHFileOperationW is unavailable (" + last_error_text(GetLastError()) + ")";
            FreeLibrary(shell);
            return outcome;
        }

        SHFILEOPSTRUCTW request{};
        request.hwnd = nullptr;
        request.wFunc = WINDOWS_FO_DELETE;
        // The pointer stays valid because wide outlives the call.
        request.pFrom = wide.c_str();
        request.pTo = nullptr;
        request.fFlags =
            static_cast<FILEOP_FLAGS>(WINDOWS_FOF_ALLOWUNDO | WINDOWS_FOF_WANTNUKEWARNING);
        request.fAnyOperationsAborted = FALSE;
        request.hNameMappings = nullptr;
        request.lpszProgressTitle = nullptr;

        outcome.return_code = operation(&request);
        outcome.any_operations_aborted = request.fAnyOperationsAborted != FALSE;
        // Set once the shell has answered, whatever the answer; callers must still look at
        // return_code and any_operations_aborted.
        outcome.called = true;
        FreeLibrary(shell);
    } catch (const std::exception& error) {
        outcome.called = false;
        outcome.error_text = error.what();
    }
    return outcome;
}
#else
ShellDeleteOutcome shell_recycle_paths(const std::vector<std::filesystem::path>& /*resolved*/) {
    ShellDeleteOutcome outcome;
    outcome.error_text = "the Windows shell is not available on this system";
    return outcome;
}
#endif

}  // namespace clearvane
