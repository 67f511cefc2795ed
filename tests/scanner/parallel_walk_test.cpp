#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "core/item_json.hpp"
#include "scan_helpers.hpp"
#include "scanner/scan_errors.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::all_keys;
using testing::TempTree;
namespace fs = std::filesystem;

// A random developer workspace: projects with markers, rule-named folders and
// files, Unicode and case-variant names, links of every kind, unreadable folders
// and files of a few repeated sizes (so equal sizes must keep the walk's order).
struct Workspace {
    std::vector<std::string> exclusions;
    std::vector<std::string> custom_targets;
    std::vector<fs::path> locked;
};

Workspace make_workspace(const fs::path& root, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](const auto& list) { return list[rng() % list.size()]; };
    auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const std::vector<std::string> dir_names = {
        "node_modules", "dist",          "build",        "__pycache__",
        ".venv",        "target",        "coverage",     ".cache",
        ".next",        "vendor",        "src",          "lib",
        "caf\u00e9",    "\u65e5\u672c",  "Node_Modules", "out",
        "tmp-cache",    "docs",          ".git",         "bin",
        "obj",          ".pytest_cache", "pkg",          "\u00dcn\u00efcode"};
    const std::vector<std::string> file_names = {
        "package.json",  "pyproject.toml", "Cargo.toml",    "CMakeLists.txt", ".DS_Store",
        "Thumbs.db",     "m.pyc",          "app.log",       "index.js",       "README.md",
        "composer.json", "x.tsbuildinfo",  "caf\u00e9.pyc", "desktop.ini"};
    const std::vector<std::uint64_t> sizes = {0, 1, 7, 64, 4096};
    Workspace ws;
    std::vector<fs::path> folders = {root};
    const int target_folders = 40 + static_cast<int>(rng() % 60);
    for (int i = 0; i < target_folders; ++i) {
        const fs::path parent = pick(folders);
        if (parent.lexically_relative(root).string().size() > 150) continue;
        const fs::path dir = parent / pick(dir_names);
        std::error_code ec;
        fs::create_directories(dir, ec);
        folders.push_back(dir);
        const int files = static_cast<int>(rng() % 4);
        for (int f = 0; f < files; ++f) {
            std::ofstream(dir / pick(file_names)) << std::string(pick(sizes), 'x');
        }
    }
    for (int i = 0; i < 6; ++i) {
        const fs::path at = pick(folders) / ("link" + std::to_string(i));
        std::error_code ec;
        switch (rng() % 3) {
            case 0:
                fs::create_directory_symlink(pick(folders), at, ec);
                break;
            case 1:
                fs::create_symlink("missing-target", at, ec);
                break;
            default:
                fs::create_directory_symlink(pick(folders), at.parent_path() / "node_modules", ec);
                break;
        }
    }
    // Hard links between folders, so that candidates share files with each other and with
    // places outside them.
    for (int i = 0; i < 8; ++i) {
        const fs::path from = pick(folders) / ("shared" + std::to_string(i));
        std::ofstream(from) << std::string(pick(sizes), 'x');
        std::error_code ec;
        fs::create_hard_link(from, pick(folders) / ("link" + std::to_string(i) + ".pyc"), ec);
    }
    if (chance(50)) ws.exclusions.push_back(pick(dir_names));
    if (chance(30)) ws.exclusions.push_back(pick(folders).string());
    if (chance(50)) ws.custom_targets = {"out", "tmp-cache", "\u65e5\u672c"};
    if (chance(40)) {
        const fs::path locked = pick(folders);
        if (locked != root && ::chmod(locked.c_str(), 0) == 0) ws.locked.push_back(locked);
    }
    return ws;
}

struct ScanOutput {
    std::string json;
    std::uint64_t unreadable = 0;
};

ScanOutput scan_with_threads(const fs::path& root, const Workspace& ws, unsigned threads) {
    ScanStats stats;
    ScanOptions options;
    options.threads = threads;
    options.stats = &stats;
    options.exclusion_entries = ws.exclusions;
    options.custom_target_names = ws.custom_targets;
    std::atomic<bool> cancel{false};
    const auto items = scan_for_cleanup_items(root, all_keys(), cancel, nullptr, options);
    // With the space and project figures, which pool threads and the walk compute apart.
    return {items_to_json(items, true), stats.unreadable_folders};
}

std::size_t thread_count() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// 0 when every one of 200 seeds gives the same bytes with 2, 3 and 8 threads as with one;
// otherwise the first seed that differs (details on standard error), or 200 when
// the workspaces were too tame to show anything.
int first_differing_seed() {
    std::size_t candidates = 0;
    std::uint64_t unreadable = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        TempTree t;
        const Workspace ws = make_workspace(t.root(), seed);
        const ScanOutput one = scan_with_threads(t.root(), ws, 1);
        candidates += static_cast<std::size_t>(std::count(one.json.begin(), one.json.end(), '{'));
        unreadable += one.unreadable;
        for (unsigned threads : {2u, 3u, 8u}) {
            const ScanOutput many = scan_with_threads(t.root(), ws, threads);
            if (many.json != one.json || many.unreadable != one.unreadable) {
                std::cerr << "seed " << seed << ", " << threads << " threads:\n"
                          << one.json << "\n---\n"
                          << many.json << "\n";
                return static_cast<int>(seed);
            }
        }
        for (const auto& locked : ws.locked) ::chmod(locked.c_str(), 0755);
    }
    if (candidates < 300 || (::geteuid() != 0 && unreadable == 0)) {
        std::cerr << candidates << " candidates, " << unreadable << " unreadable folders\n";
        return 200;
    }
    return 0;
}

TEST(ParallelWalk, SameBytesAsTheSingleThreadedWalkOnGeneratedWorkspaces) {
    // Unreadable folders only exist for users who are not root.
    if (::geteuid() != 0) {
        EXPECT_EQ(first_differing_seed(), 0);
        return;
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(250);
        std::_Exit(first_differing_seed());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "first seed whose output differs";
}

TEST(ParallelWalk, CancellationAtAnyMomentEndsCleanlyWithoutLeakingThreads) {
    TempTree t;
    for (int p = 0; p < 12; ++p) {
        const std::string project = "w/p" + std::to_string(p);
        t.file_with(project + "/package.json", "{}");
        for (int f = 0; f < 150; ++f)
            t.file(project + "/node_modules/m" + std::to_string(f % 10) + "/f" + std::to_string(f),
                   3);
        t.file(project + "/dist/a.js", 5);
    }
    // A thread started and joined first lets a runtime that adds a helper thread of its
    // own on the first thread start (the thread sanitizer does) do so before the count.
    std::thread([] {}).join();
    const std::size_t threads_before = thread_count();
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::atomic<bool> cancel{false};
        ScanOptions options;
        options.threads = 2 + round % 3;
        const auto delay = std::chrono::microseconds(rng() % 20000);
        std::thread canceller([&cancel, delay] {
            std::this_thread::sleep_for(delay);
            cancel.store(true);
        });
        std::size_t reports = 0;
        try {
            const auto items = scan_for_cleanup_items(
                t.path("w"), all_keys(), cancel,
                [&reports](std::uint64_t, const std::string&) { ++reports; }, options);
            EXPECT_EQ(items.size(), 24u);
        } catch (const ScanCancelled&) {
            // Either outcome is fine; what matters is a clean end.
        }
        canceller.join();
        EXPECT_EQ(thread_count(), threads_before) << "round " << round;
    }
    // A flag raised before the scan starts always cancels it.
    std::atomic<bool> raised{true};
    ScanOptions options;
    options.threads = 4;
    EXPECT_THROW(scan_for_cleanup_items(t.path("w"), all_keys(), raised, nullptr, options),
                 ScanCancelled);
    EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
}  // namespace clearvane
