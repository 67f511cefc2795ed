/*
 * Decides whether a folder sits in the kind of project that a cleanup rule expects, by looking for
 * marker files near it. cleanup_rule_context_ok maps a rule's context to one test; most tests
 * climb a few parent folders and check a bit in the cached facts of each, while the virtual
 * environment test looks inside the folder itself. A caller that passes a FolderMarkerCache must
 * pass resolved paths, since only calls without one resolve the path here. The marker tables are
 * also merged into the set of files whose times count as project activity.
 */
#include "scanner/project_context.hpp"

#include <functional>
#include <unordered_set>

#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/path_text.hpp"
#include "scanner/folder_cache.hpp"
#include "scanner/guards.hpp"

namespace clearvane {

namespace fs = std::filesystem;

// General markers of any ecosystem. Some names stand only in the narrower tables below, such as
// gradlew, composer.lock, Gemfile.lock and CMakeCache.txt.
const std::vector<std::string>& PROJECT_MARKER_NAMES() {
    static const std::vector<std::string> names = {"package.json",
                                                   "bower.json",
                                                   "pnpm-lock.yaml",
                                                   "yarn.lock",
                                                   "package-lock.json",
                                                   "pyproject.toml",
                                                   "setup.py",
                                                   "setup.cfg",
                                                   "requirements.txt",
                                                   "poetry.lock",
                                                   "pdm.lock",
                                                   "Cargo.toml",
                                                   "Cargo.lock",
                                                   "pom.xml",
                                                   "build.gradle",
                                                   "build.gradle.kts",
                                                   "settings.gradle",
                                                   "settings.gradle.kts",
                                                   "go.mod",
                                                   "go.sum",
                                                   "CMakeLists.txt",
                                                   "composer.json",
                                                   "Gemfile",
                                                   "mix.exs",
                                                   "pubspec.yaml",
                                                   "vite.config.js",
                                                   "vite.config.ts",
                                                   "next.config.js",
                                                   "next.config.mjs",
                                                   "angular.json",
                                                   "tsconfig.json",
                                                   "jsconfig.json",
                                                   "tox.ini",
                                                   "pytest.ini",
                                                   "hatch.toml",
                                                   "Pipfile",
                                                   "Pipfile.lock",
                                                   "environment.yml",
                                                   "environment.yaml",
                                                   "deno.json",
                                                   "deno.jsonc",
                                                   "turbo.json",
                                                   "nx.json",
                                                   "pnpm-workspace.yaml",
                                                   "bun.lock",
                                                   "bun.lockb",
                                                   "lerna.json",
                                                   "rush.json",
                                                   "vitest.config.js",
                                                   "vitest.config.ts",
                                                   "vitest.config.mjs",
                                                   "jest.config.js",
                                                   "jest.config.ts",
                                                   "playwright.config.js",
                                                   "playwright.config.ts",
                                                   "svelte.config.js",
                                                   "svelte.config.ts",
                                                   "nuxt.config.ts",
                                                   "astro.config.mjs",
                                                   "astro.config.ts",
                                                   "app.config.js",
                                                   "app.config.ts",
                                                   "Package.swift",
                                                   "build.zig",
                                                   "build.zig.zon",
                                                   "mix.lock",
                                                   "pubspec.lock"};
    return names;
}

// Entries need the leading dot and lower case, because they are compared with the result of
// lower_extension. The longest, .vcxproj, has 8 characters, which is the limit
// is_project_activity_file applies; a longer suffix added here would be turned away there unless
// that limit grows too.
const std::vector<std::string>& PROJECT_MARKER_SUFFIXES() {
    static const std::vector<std::string> s = {".sln", ".csproj", ".fsproj", ".vbproj", ".vcxproj"};
    return s;
}
const std::vector<std::string>& NODE_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"package.json",   "package-lock.json", "yarn.lock",
                                               "pnpm-lock.yaml", "bun.lockb",         "bower.json"};
    return s;
}
const std::vector<std::string>& COMPOSER_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"composer.json", "composer.lock"};
    return s;
}
// CMakeCache.txt lies in the build folder, not beside the sources, so a search with this table can
// also recognise a build tree kept outside the source tree.
const std::vector<std::string>& CMAKE_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"CMakeLists.txt", "CMakeCache.txt"};
    return s;
}
// Holds all names of the Gradle table besides those of Cargo and Maven, so a new Gradle name
// belongs in both tables.
const std::vector<std::string>& RUST_JAVA_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {
        "Cargo.toml",   "Cargo.lock",      "pom.xml",          "gradlew",
        "build.gradle", "settings.gradle", "build.gradle.kts", "settings.gradle.kts"};
    return s;
}
const std::vector<std::string>& GRADLE_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"gradlew", "build.gradle", "settings.gradle",
                                               "build.gradle.kts", "settings.gradle.kts"};
    return s;
}
const std::vector<std::string>& FLUTTER_DART_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"pubspec.yaml", "pubspec.lock"};
    return s;
}
const std::vector<std::string>& ELIXIR_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"mix.exs", "mix.lock"};
    return s;
}
const std::vector<std::string>& SWIFT_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"Package.swift"};
    return s;
}
const std::vector<std::string>& ZIG_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"build.zig", "build.zig.zon"};
    return s;
}
const std::vector<std::string>& RUBY_PROJECT_MARKERS() {
    static const std::vector<std::string> s = {"Gemfile", "Gemfile.lock"};
    return s;
}
// Kept out of the merge in is_project_activity_file: this file describes an environment, which is
// itself something to clean up, not the project around it.
const std::vector<std::string>& PYTHON_VENV_MARKER_FILES() {
    static const std::vector<std::string> s = {"pyvenv.cfg"};
    return s;
}

bool is_project_activity_file(const std::string& name) {
    // Every marker name of the tables, and lock files of package managers that are no
    // marker of their own. Called for each file the walk meets, so one lookup decides.
    static const std::unordered_set<std::string> names = [] {
        // Built once, on the first call, and only read afterwards, so later calls cost a hash
        // lookup.
        std::unordered_set<std::string> all = {"npm-shrinkwrap.json",
                                               "deno.lock",
                                               "uv.lock",
                                               "flake.lock",
                                               "go.work",
                                               "go.work.sum",
                                               "Podfile.lock",
                                               "packages.lock.json",
                                               "gradle.lockfile",
                                               "pixi.lock",
                                               "conda-lock.yml"};
        // A name added to one of these tables becomes an activity file with no change here, but a
        // new table has to be added to the list. Names that several tables share, such as
        // package.json, collapse in the set.
        for (const auto* table :
             {&PROJECT_MARKER_NAMES(), &NODE_PROJECT_MARKERS(), &COMPOSER_PROJECT_MARKERS(),
              &CMAKE_PROJECT_MARKERS(), &RUST_JAVA_PROJECT_MARKERS(), &GRADLE_PROJECT_MARKERS(),
              &FLUTTER_DART_PROJECT_MARKERS(), &ELIXIR_PROJECT_MARKERS(), &SWIFT_PROJECT_MARKERS(),
              &ZIG_PROJECT_MARKERS(), &RUBY_PROJECT_MARKERS()}) {
            all.insert(table->begin(), table->end());
        }
        all.erase("CMakeCache.txt");  // a build writes it
        return all;
    }();
    if (names.count(name) != 0) return true;
    const std::size_t dot = name.rfind('.');
    // Cheap filter for the many files that can't carry a project suffix: names without a dot,
    // names whose only dot comes first, and endings over 8 characters. "App.vcxproj" has 11
    // characters with its dot at 3, so 8 remain and it goes on to the marker test;
    // "notes.markdown" leaves 9 and stops here.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 8) return false;
    return marker_bits_for_file_name(name) != 0;
}

// Returns the last extension with its dot, so "App.SLN" gives ".sln" and "a.tar.GZ" gives ".gz". A
// name such as ".sln" or "name." has no extension and gives an empty string.
std::string lower_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) {
        // Only ASCII letters change, which leaves the bytes of multi-byte UTF-8 characters intact
        // and the result independent of the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext;
}

namespace {

// Without a cache the path is resolved here and a cache lives for this one call; a
// caller that passes a cache (the walk) passes paths it has already resolved.
template <class Test>
bool with_cache(const fs::path& path, FolderMarkerCache* cache, Test test) {
    if (cache != nullptr) return test(path, *cache);
    // The local cache ends with this call, so a test must return a plain bool and keep no
    // reference to the facts it saw.
    FolderMarkerCache local;
    return test(resolve_non_strict(path), local);
}

// Ancestor search over folder levels 1..levels, stopping at a root.
bool ancestors_have(const fs::path& path, int levels, FolderMarkerCache& cache,
                    const std::function<bool(const FolderFacts&)>& hit) {
    // The search starts at the parent, so markers inside the candidate itself prove nothing. With
    // 2 levels, /w/app/src/bin is checked against /w/app/src and /w/app, but not /w.
    fs::path current = path.parent_path();
    for (int level = 0; level < levels; ++level) {
        const FolderFacts& facts = cache.facts(current);
        // A folder that couldn't be listed is no hit, yet the search still goes on to the folders
        // above it.
        if (facts.listed && hit(facts)) return true;
        fs::path parent = current.parent_path();
        // The parent of a root is the root itself; without this stop the remaining levels would
        // look at it again.
        if (parent == current) break;
        current = std::move(parent);
    }
    return false;
}

// Shared search behind the ecosystem tests below: each gives its marker bit and how far up it may
// look, and no file names are compared here.
bool mask_context(const fs::path& path, std::uint32_t bit, int levels, FolderMarkerCache* cache) {
    return with_cache(path, cache, [&](const fs::path& p, FolderMarkerCache& c) {
        return ancestors_have(p, levels, c,
                              [bit](const FolderFacts& f) { return (f.marker_mask & bit) != 0; });
    });
}

// Accepts a folder as well as a file, which the check for Lib/site-packages relies on.
bool exists_following_links(const fs::path& path) {
    return safe_stat(path).has_value();
}

bool is_file_following_links(const fs::path& path) {
    auto st = safe_stat(path);
    return st && st->type == EntryType::regular;
}

}  // namespace

// For marker lists that have no bit of their own: it compares file names one by one, so it costs
// more than a mask test. The match is exact and case-sensitive, and an empty list never matches.
bool has_marker_context(const fs::path& path, const std::vector<std::string>& markers, int levels,
                        FolderMarkerCache* cache) {
    return with_cache(path, cache, [&](const fs::path& p, FolderMarkerCache& c) {
        return ancestors_have(p, levels, c, [&markers](const FolderFacts& f) {
            for (const auto& name : f.file_names) {
                for (const auto& m : markers) {
                    if (name == m) return true;
                }
            }
            return false;
        });
    });
}

bool has_project_context(const fs::path& path, FolderMarkerCache* cache) {
    // Levels 1 to 3; at the top of the tree the root is simply looked at again.
    return with_cache(path, cache, [&](const fs::path& p, FolderMarkerCache& c) {
        // Three levels reach /w/app from /w/app/a/b/build, but not from /w/app/a/b/c/build.
        fs::path current = p.parent_path();
        for (int level = 0; level < 3; ++level) {
            const FolderFacts& facts = c.facts(current);
            if (facts.listed && (facts.marker_mask & MARKER_GENERAL)) return true;
            current = current.parent_path();
        }
        return false;
    });
}

// Two levels only: the project or solution file has to lie beside the candidate or one folder
// higher.
bool has_dotnet_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_PROJECT_SUFFIX, 2, cache);
}
// Uses the same bit and depth as has_dotnet_context, so both give the same answer today; a change
// to one doesn't reach the other.
bool has_visual_studio_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_PROJECT_SUFFIX, 2, cache);
}
// Four levels let a package in a workspace count through the root's marker: for
// /r/packages/a/node_modules the search passes /r/packages/a and /r/packages before it finds
// /r/package.json.
bool has_node_project_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_NODE, 4, cache);
}
bool has_composer_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_COMPOSER, 3, cache);
}
// Three levels cover nested build folders: from /w/app/out/debug/CMakeFiles the third folder
// looked at is /w/app.
bool has_cmake_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_CMAKE, 3, cache);
}
bool has_rust_java_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_RUST_JAVA, 4, cache);
}
bool has_gradle_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_GRADLE, 4, cache);
}
bool has_flutter_dart_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_FLUTTER_DART, 4, cache);
}
bool has_elixir_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_ELIXIR, 4, cache);
}
bool has_swift_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_SWIFT, 4, cache);
}
bool has_zig_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_ZIG, 4, cache);
}
bool has_ruby_context(const fs::path& path, FolderMarkerCache* cache) {
    return mask_context(path, MARKER_RUBY, 4, cache);
}

// Looks at the files of the folder itself, not at its parents. The suffixes must be lower case
// with a leading dot, since file extensions are lowered before the comparison; ".CSPROJ" in the
// list would never match.
bool directory_has_project_suffix(const fs::path& folder, const std::vector<std::string>& suffixes,
                                  FolderMarkerCache* cache) {
    auto test = [&](const FolderFacts& f) {
        if (!f.listed) return false;
        for (const auto& name : f.file_names) {
            const std::string ext = lower_extension(name);
            if (ext.empty()) continue;
            for (const auto& s : suffixes) {
                if (ext == s) return true;
            }
        }
        return false;
    };
    // With a cache the folder is used as its key unchanged, so it has to be resolved already;
    // without one it is resolved here.
    if (cache != nullptr) return test(cache->facts(folder));
    FolderMarkerCache local;
    return test(local.facts(resolve_non_strict(folder)));
}

// Judges by the folder's own contents and needs no marker above it. The tests run from the
// clearest sign to the weakest, and the first that holds decides.
bool looks_like_python_venv(const fs::path& path) {
    auto st = safe_stat(path);
    // A link or junction is refused even when it leads to a real environment, because that
    // environment lives elsewhere.
    if (!st || st->type != EntryType::directory || is_symlink_or_junction(path)) return false;
    if (is_file_following_links(path / "pyvenv.cfg")) return true;
    // In the Windows layout the interpreter alone isn't enough; the package folder has to be there
    // too.
    if (exists_following_links(path / "Scripts" / "python.exe") &&
        exists_following_links(path / "Lib" / "site-packages")) {
        return true;
    }
    // In the POSIX layout either interpreter name is enough by itself.
    if (exists_following_links(path / "bin" / "python") ||
        exists_following_links(path / "bin" / "python3")) {
        return true;
    }
    // The last resort is an activation script, which still identifies an environment whose
    // interpreter is gone.
    return exists_following_links(path / "Scripts" / "activate") ||
           exists_following_links(path / "bin" / "activate");
}

bool folder_has_top_level_project_marker(const fs::path& folder) {
    std::vector<DirEntry> listing;
    // An unreadable folder gives the same answer as one without markers, so false doesn't prove
    // that there are none.
    if (!list_directory(folder, listing)) return false;
    for (const auto& e : listing) {
        const std::string name = path_to_text(fs::path(e.name));
        // The entry type isn't checked, so a .git file counts too, as Git worktrees and submodules
        // have one in place of a folder. The comparison is case-sensitive.
        if (name == ".hg" || name == ".git" || name == ".svn") return true;
    }
    // Derives the facts from the listing already in hand, which saves reading the folder a second
    // time.
    const FolderFacts facts = FolderMarkerCache::facts_from_listing(listing);
    return (facts.marker_mask & MARKER_GENERAL) != 0;
}

// The final yes or no on a rule's context for one path. All cases but none and python_venv search
// the folders above the path, and the cache is passed on so that neighbouring candidates share
// those lookups.
bool cleanup_rule_context_ok(const CleanupRule& rule, const fs::path& path,
                             FolderMarkerCache* cache) {
    switch (rule.context) {
        case ContextKind::none:
            return true;
        case ContextKind::project:
        case ContextKind::custom_project:
            // A marker nearby isn't enough for these two kinds: a protected name directly inside
            // the folder vetoes it. That second check runs only once the project context is
            // confirmed.
            return has_project_context(path, cache) && !has_protected_direct_child(path);
        case ContextKind::node:
            return has_node_project_context(path, cache);
        case ContextKind::python_venv:
            return looks_like_python_venv(path);
        case ContextKind::dotnet:
            return has_dotnet_context(path, cache);
        case ContextKind::visual_studio:
            return has_visual_studio_context(path, cache);
        case ContextKind::composer:
            return has_composer_context(path, cache);
        case ContextKind::cmake:
            return has_cmake_context(path, cache);
        case ContextKind::rust_java:
            return has_rust_java_context(path, cache);
        case ContextKind::gradle:
            return has_gradle_context(path, cache);
        case ContextKind::flutter_dart:
            return has_flutter_dart_context(path, cache);
        case ContextKind::elixir:
            return has_elixir_context(path, cache);
        case ContextKind::swift:
            return has_swift_context(path, cache);
        case ContextKind::zig:
            return has_zig_context(path, cache);
        case ContextKind::ruby:
            return has_ruby_context(path, cache);
    }
    // Reached only by a value outside the listed kinds, which is refused. Without a default label,
    // compilers can warn when a new kind has no case here.
    return false;
}

}  // namespace clearvane
