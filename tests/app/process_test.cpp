#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef CLEARVANE_DESKTOP_MODULE
#include <dlfcn.h>
#endif

#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::TempTree;

// The command-line scan is held on a full output pipe while its memory map is read:
// it must not have loaded the desktop layer or any Qt library.
TEST(ScanProcess, MapsNoQtLibrary) {
    TempTree t;
    for (int i = 0; i < 30; ++i) {
        const std::string project = "p/d" + std::to_string(i);
        t.file_with(project + "/package.json", "{}");
        t.file(project + "/node_modules/x.js", 3);
    }
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int capacity = ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const std::string root = t.path("p").string();
        ::execl(CLEARVANE_BINARY, CLEARVANE_BINARY, "--scan-json", root.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    // Wait until the child has filled the pipe and blocks on its write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int queued = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::ioctl(out[0], FIONREAD, &queued), 0);
        if (queued >= capacity) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ostringstream maps;
    maps << std::ifstream("/proc/" + std::to_string(pid) + "/maps").rdbuf();
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    EXPECT_GE(queued, capacity) << "the scan never blocked on its output";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(output.size(), static_cast<std::size_t>(capacity));
    const std::string text = maps.str();
    ASSERT_NE(text.find("libc"), std::string::npos) << "no memory map read";
    EXPECT_EQ(text.find("libQt"), std::string::npos) << text;
    EXPECT_EQ(text.find("clearvane_desktop"), std::string::npos) << text;
}

#ifdef CLEARVANE_DESKTOP_MODULE
TEST(DesktopModule, LoadsAndHasItsEntryPoint) {
    void* module = ::dlopen(CLEARVANE_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(module, "clearvane_desktop_main"), nullptr);
    // Engine code linked into the library stays private to it.
    EXPECT_EQ(::dlsym(module, "_ZN9clearvane10is_windowsEv"), nullptr);
    // Not unloaded: Qt does not support being unloaded.
}
#endif

}  // namespace
}  // namespace clearvane
