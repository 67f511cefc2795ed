/*
 * Starts a program, waits for it and kills it if it is still running, once with the Windows API
 * and once with POSIX calls; two helpers at the end locate programs. The constructor leaves
 * started_ false when the start fails, and the waiting methods then return nothing. finished_
 * marks a child whose end has been dealt with, so try_wait and wait_for answer from status_
 * afterwards and the destructor does not kill it.
 */
#include "support/child_process.hpp"

#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/os.hpp"

namespace clearvane::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument) {
    // Backslashes are special only before a quote, so they are counted until the next character is
    // known. Before a quote n of them become 2n + 1, otherwise they stay n; one backslash and a
    // quote come out as three and a quote.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& output) {
    std::wstring command = quoted(program.wstring());
    for (const auto& argument : arguments) command += L" " + quoted(fs::path(argument).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE sink = INVALID_HANDLE_VALUE;
    if (!output.empty()) {
        // A handle reaches the child only if it is marked inheritable and CreateProcessW is told
        // to pass handles on, which is done just when there is a sink.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        sink = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (sink == INVALID_HANDLE_VALUE) return;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = sink;
        startup.hStdError = sink;
    }
    PROCESS_INFORMATION info{};
    const BOOL created =
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr,
                       sink != INVALID_HANDLE_VALUE, 0, nullptr, nullptr, &startup, &info);
    if (sink != INVALID_HANDLE_VALUE) CloseHandle(sink);
    if (!created) return;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    started_ = true;
}

ChildProcess::~ChildProcess() {
    if (!started_) return;
    if (!finished_) {
        TerminateProcess(static_cast<HANDLE>(process_), 99);
        // TerminateProcess returns before the child is gone, so its end is waited for, ten seconds
        // at most.
        WaitForSingleObject(static_cast<HANDLE>(process_), 10000);
    }
    CloseHandle(static_cast<HANDLE>(process_));
}

std::optional<int> ChildProcess::try_wait() {
    if (!started_ || finished_) return status_;
    HANDLE process = static_cast<HANDLE>(process_);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    finished_ = true;
    status_ = static_cast<int>(code);
    return status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (!started_ || finished_) return status_;
    HANDLE process = static_cast<HANDLE>(process_);
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 10000);
        // status_ stays empty, so later calls also return nothing and not the 99.
        finished_ = true;
        return std::nullopt;
    }
    return try_wait();
}

#else

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& output) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings in all, which must therefore be complete before this loop
    // and outlive the spawn.
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!output.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    pid_ = pid;
    started_ = true;
}

ChildProcess::~ChildProcess() {
    // A finished child has already been reaped and its pid may belong to another process, so it
    // must not be signalled.
    if (!started_ || finished_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::optional<int> ChildProcess::try_wait() {
    if (!started_ || finished_) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    finished_ = true;
    // Death by a signal is reported the way shells do it: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (started_ && !finished_) {
        // The child is polled before the clock is checked, so a timeout of zero still catches one
        // that has ended.
        if (try_wait()) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            finished_ = true;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

#endif

fs::path sibling_program(const std::string& name) {
    return executable_path().parent_path() / fs::path(is_windows() ? name + ".exe" : name);
}

fs::path find_program(const std::string& name) {
    const auto path = get_env("PATH");
    if (!path) return {};
    const char separator = is_windows() ? ';' : ':';
    std::size_t start = 0;
    // For /a::/b the pieces start at 0, 3 and 4; the empty one is skipped, and start then reaches
    // 7, past the length of 6, which ends the loop.
    while (start <= path->size()) {
        std::size_t end = path->find(separator, start);
        if (end == std::string::npos) end = path->size();
        if (end > start) {
            const fs::path candidate = fs::path(path->substr(start, end - start)) / name;
            std::error_code ec;
            // The error code keeps an unreadable folder from throwing; the search goes on with the
            // next.
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace clearvane::testing
