#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

// A pnpm-like install: a package store beside the workspace (outside the scanned folder)
// whose files are hard-linked into the node_modules of two projects, each of which also
// holds a file of its own, a link into its .pnpm folder and folders of its own. Project a
// records the store in node_modules/.modules.yaml as pnpm does; project b does not.
struct StoreFixture {
    std::filesystem::path store;
    std::filesystem::path workspace;
    std::filesystem::path a_modules;
    std::filesystem::path b_modules;
    std::uint64_t store_files = 0;
};

inline StoreFixture make_store_fixture(const TempTree& t, int files = 40) {
    namespace fs = std::filesystem;
    StoreFixture f;
    // In the system's own spelling, as the scan forms its paths.
    f.store = t.dir("pnpm-store/v3").make_preferred();
    f.workspace = t.dir("ws").make_preferred();
    f.store_files = static_cast<std::uint64_t>(files);
    for (int i = 1; i <= files; ++i) {
        t.file("pnpm-store/v3/files/" + std::to_string(i), static_cast<std::uint64_t>(i) * 1500);
    }
    for (const char* project : {"a", "b"}) {
        const std::string root = std::string("ws/") + project;
        t.file_with(root + "/package.json", "{}");
        const std::string pkg = root + "/node_modules/.pnpm/pkg@1.0.0/node_modules/pkg";
        t.dir(pkg);
        for (int i = 1; i <= files; ++i) {
            fs::create_hard_link(f.store / "files" / std::to_string(i),
                                 t.path(pkg + "/f" + std::to_string(i) + ".js"));
        }
        // Where the system lets the test make links (Windows asks for a privilege).
        std::error_code no_link;
        fs::create_directory_symlink(".pnpm/pkg@1.0.0/node_modules/pkg",
                                     t.path(root + "/node_modules/pkg"), no_link);
        t.file(root + "/node_modules/own.bin", 9000);
    }
    t.file_with(
        "ws/a/node_modules/.modules.yaml",
        "hoistPattern:\n  - '*'\nstoreDir: " + path_to_text(f.store) + "\nlayoutVersion: 5\n");
    f.a_modules = t.path("ws/a/node_modules").make_preferred();
    f.b_modules = t.path("ws/b/node_modules").make_preferred();
    return f;
}

#ifndef _WIN32
// `du -s -B1` (with -l: hard links counted every time) of the paths, one figure per path in
// order. du counts a file with several links only where it first meets it, so the figure of
// a later path is what it adds to the earlier ones.
inline std::vector<std::uint64_t> du_bytes(const std::vector<std::filesystem::path>& paths,
                                           bool count_links = false) {
    std::string command = count_links ? "du -s -l -B1" : "du -s -B1";
    for (const auto& p : paths) command += " '" + p.string() + "'";
    std::vector<std::uint64_t> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    unsigned long long bytes = 0;
    char rest[4096];
    while (std::fscanf(pipe, "%llu\t%4095[^\n]\n", &bytes, rest) == 2) out.push_back(bytes);
    ::pclose(pipe);
    return out;
}
#endif

}  // namespace clearvane::testing
