#include <gtest/gtest.h>

#include "scan_helpers.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::found;
using testing::scan_all;
using testing::TempTree;

// A workspace of ordinary projects: exactly the artifacts a developer expects, no source.
TEST(Workspace, RealProjectsReportOnlyTheirArtifacts) {
    TempTree t;
    // Node project with nested dependency trees and a framework cache.
    t.file_with("web/package.json", "{}");
    t.file_with("web/package-lock.json", "{}");
    t.file("web/src/index.ts", 10);
    t.file("web/src/components/App.tsx", 10);
    t.file("web/node_modules/react/index.js", 100);
    t.file("web/node_modules/a/node_modules/b/index.js", 50);
    t.file("web/.next/cache/x", 20);
    t.file("web/dist/bundle.js", 30);
    // Python project with a venv, caches and bytecode.
    t.file_with("py/pyproject.toml", "[project]");
    t.file("py/app/main.py", 10);
    t.file("py/app/__pycache__/main.cpython-311.pyc", 5);
    t.file_with("py/.venv/pyvenv.cfg", "home=/usr");
    t.file("py/.venv/lib/python3.11/site-packages/pkg/__init__.py", 40);
    t.file("py/.pytest_cache/v/cache", 3);
    t.file("py/.coverage", 3);
    t.file("py/env/README.md", 3);  // a folder called env that is no venv
    // CMake project with a build tree.
    t.file_with("cpp/CMakeLists.txt", "project(x)");
    t.file("cpp/src/main.cpp", 10);
    t.file("cpp/build/CMakeCache.txt", 9);
    t.file("cpp/build/CMakeFiles/x.o", 9);
    t.file("cpp/cmake-build-debug/app", 9);
    // Rust crate.
    t.file_with("rs/Cargo.toml", "[package]");
    t.file("rs/src/main.rs", 10);
    t.file("rs/target/debug/app", 70);
    // .NET project.
    t.file_with("net/App.csproj", "<Project/>");
    t.file("net/Program.cs", 10);
    t.file("net/bin/Debug/app.dll", 60);
    t.file("net/obj/project.assets.json", 6);
    // Photos: no project, so Thumbs.db stays.
    t.file("photos/Thumbs.db", 4);
    t.file("photos/img.jpg", 40);
    // A repository with git metadata and ordinary source folders named like rules elsewhere.
    t.file("repo/.git/objects/ab/cdef", 5);
    t.file("repo/.git/node_modules/x", 5);
    t.file("repo/lib/build.py", 5);
    t.file("repo/bin/tool", 5);  // bin without a .NET project is source

    EXPECT_EQ(found(scan_all(t.root()), t.root()), (std::vector<std::string>{
                                                       "cmake_build cpp/cmake-build-debug",
                                                       "coverage_files py/.coverage",
                                                       "dotnet_build net/bin",
                                                       "dotnet_build net/obj",
                                                       "generic_build cpp/build",
                                                       "generic_build web/dist",
                                                       "javascript_cache web/.next",
                                                       "node_modules web/node_modules",
                                                       "python_cache py/.pytest_cache",
                                                       "python_cache py/app/__pycache__",
                                                       "python_venv py/.venv",
                                                       "rust_java_target rs/target",
                                                   }));
}

}  // namespace
}  // namespace clearvane
