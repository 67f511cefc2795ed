#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace clearvane {

class FolderMarkerCache;

const std::vector<std::string>& PROJECT_MARKER_NAMES();
const std::vector<std::string>& PROJECT_MARKER_SUFFIXES();
const std::vector<std::string>& NODE_PROJECT_MARKERS();
const std::vector<std::string>& COMPOSER_PROJECT_MARKERS();
const std::vector<std::string>& CMAKE_PROJECT_MARKERS();
const std::vector<std::string>& RUST_JAVA_PROJECT_MARKERS();
const std::vector<std::string>& GRADLE_PROJECT_MARKERS();
const std::vector<std::string>& FLUTTER_DART_PROJECT_MARKERS();
const std::vector<std::string>& ELIXIR_PROJECT_MARKERS();
const std::vector<std::string>& SWIFT_PROJECT_MARKERS();
const std::vector<std::string>& ZIG_PROJECT_MARKERS();
const std::vector<std::string>& RUBY_PROJECT_MARKERS();
const std::vector<std::string>& PYTHON_VENV_MARKER_FILES();

// Every test takes an optional per-scan cache of folder listings; without one it
// lists folders itself.
bool cleanup_rule_context_ok(const CleanupRule& rule, const std::filesystem::path& path,
                             FolderMarkerCache* cache = nullptr);
bool has_project_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_marker_context(const std::filesystem::path& path, const std::vector<std::string>& markers,
                        int levels = 3, FolderMarkerCache* cache = nullptr);
bool has_dotnet_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_visual_studio_context(const std::filesystem::path& path,
                               FolderMarkerCache* cache = nullptr);
bool has_node_project_context(const std::filesystem::path& path,
                              FolderMarkerCache* cache = nullptr);
bool has_composer_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_cmake_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_rust_java_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_gradle_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_flutter_dart_context(const std::filesystem::path& path,
                              FolderMarkerCache* cache = nullptr);
bool has_elixir_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_swift_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_zig_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool has_ruby_context(const std::filesystem::path& path, FolderMarkerCache* cache = nullptr);
bool looks_like_python_venv(const std::filesystem::path& path);
bool directory_has_project_suffix(const std::filesystem::path& folder,
                                  const std::vector<std::string>& suffixes,
                                  FolderMarkerCache* cache = nullptr);
bool folder_has_top_level_project_marker(const std::filesystem::path& folder);

// A file whose time tells when a project last changed: a project marker of any of the
// tables above (CMakeCache.txt aside, which a build writes) or a lock file of a package
// manager.
bool is_project_activity_file(const std::string& name);

// Extension as the marker tables compare it: from the last dot of the name, lower
// case; a name whose only dot is its first character has none.
std::string lower_extension(const std::string& name);

}  // namespace clearvane
