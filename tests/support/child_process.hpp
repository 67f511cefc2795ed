#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clearvane::testing {

// A program started with arguments and this process's environment (posix_spawn,
// CreateProcessW); with `output` given, its standard output and error go to that file. A
// child still running when the object goes away is killed.
class ChildProcess {
  public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& output = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // The exit status, or nothing when the child is still running after `timeout` (it is
    // then killed).
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // The exit status when the child has ended, nothing while it runs; never waits.
    std::optional<int> try_wait();

  private:
    std::optional<int> status_;
    bool started_ = false;
    bool finished_ = false;
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

// A program built beside the running test binary ("name" or "name.exe").
std::filesystem::path sibling_program(const std::string& name);

// The program's path found through PATH, or an empty path.
std::filesystem::path find_program(const std::string& name);

}  // namespace clearvane::testing
