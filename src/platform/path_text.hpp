#pragma once

#include <filesystem>
#include <string>

namespace clearvane {

// Paths travel through records as std::string. On POSIX the string holds the
// file name bytes exactly as the system gave them (they need not be UTF-8); on
// Windows it holds UTF-8 converted from the native wide string.
std::string path_to_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(const std::string& text);

// The final component of a path as text ("" for a root).
std::string path_name_text(const std::filesystem::path& path);

// The platform's preferred separator as text ("/" or "\\").
const std::string& preferred_separator_text();

// Non-strict resolution: made absolute, links resolved as far as the path exists.
// Falls back to the lexically normalised absolute path, then to the path itself.
// On Windows the system does the work: links, junctions, short (8.3) names, letter
// case, trailing dots and blanks, a bare "C:", "\\?\", "\\?\UNC\" and "\\.\" roots;
// the result is in the plain spelling ("C:\x", "\\server\share\x").
std::filesystem::path resolve_non_strict(const std::filesystem::path& path);

// Same, but reports whether resolving failed with an operating-system error.
bool try_resolve_non_strict(const std::filesystem::path& path, std::filesystem::path& out);

// Made absolute as the system reads the text ("." and "..", the current folder of a
// bare "C:", "\\?\" roots in their plain spelling), without resolving links.
std::filesystem::path absolute_unresolved(const std::filesystem::path& path);

// The form handed to the system's file calls. On Windows the "\\?\" form of the
// absolute path, read as Windows reads the plain text, so that paths past the old
// 260-character limit can be listed and examined; elsewhere the path itself.
std::filesystem::path system_path(const std::filesystem::path& path);

// True when the item at `resolved` (an absolute path whose folders were resolved a moment
// ago), opened without following a link in its own place, is still found at exactly that
// path: no folder on the way has become a link or junction meanwhile. On Windows the
// system is asked for the open item's final path, compared without regard to case.
bool final_path_matches(const std::filesystem::path& resolved);

// The root of a path's text when it is absolute: "C:\", "\\server\share\" (a
// share counts as a drive), "\\.\device\", or "/"; "" otherwise.
std::string path_anchor_text(const std::filesystem::path& path);

}  // namespace clearvane

namespace clearvane {

// Lexical clean-up of a root the way the walk joins names onto it: separators made
// the platform's own, "." components, doubled and trailing separators dropped
// ("./a//b/" -> "a/b"); an empty result is ".". ".." components are kept.
std::filesystem::path normalize_root_path(const std::filesystem::path& path);

// Joins a name onto a folder the walk formed; a name directly inside "." stays bare.
std::filesystem::path join_walk_path(const std::filesystem::path& folder,
                                     const std::filesystem::path& name);

}  // namespace clearvane
