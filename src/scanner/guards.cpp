/*
 * Sorts out the folders that a cleanup scan must stay away from: system folders, per-user
 * application data, tool and SDK places, game libraries, protected names and file-system roots.
 * Most tests resolve a path, lower-case its text and compare it with the fixed lists below.
 * Functions that take lower-cased text do the work for those that take a path, so a caller holding
 * such text need not resolve again. What depends on the environment sits in one shared snapshot
 * that is rebuilt when the variables change. `validate_scan_root` runs the tests in order and
 * throws for the first that hits.
 */
#include "scanner/guards.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "scanner/project_context.hpp"
#include "scanner/scan_errors.hpp"

namespace clearvane {

namespace fs = std::filesystem;

const char* ScanRootError::kind_name() const {
    switch (kind_) {
        case ScanRootErrorKind::not_found:
            return "not found";
        case ScanRootErrorKind::not_a_folder:
            return "not a folder";
        case ScanRootErrorKind::refused:
            return "refused";
    }
    // Reached for a value outside the three cases, which is reported as a refusal.
    return "refused";
}

// Full paths in lower case without a closing separator. `lower_text_is_system` checks the
// character after the prefix itself, so `c:\windows\temp` matches and `c:\windows.old` does not.
const std::vector<std::string>& WINDOWS_SYSTEM_PREFIXES() {
    static const std::vector<std::string> v = {"c:\\windows", "c:\\program files",
                                               "c:\\program files (x86)", "c:\\programdata"};
    return v;
}
// Compared with the last component alone, whatever the drive or depth: `d:\windows` matches here,
// `d:\windows\temp` does not. The full prefixes above cover what lies below the folders on drive
// C.
const std::vector<std::string>& DANGEROUS_ROOT_NAMES() {
    static const std::vector<std::string> v = {"windows", "programdata", "program files",
                                               "program files (x86)"};
    return v;
}
// Compared whole with the lower-cased name, so an entry must be in lower case.
// `target_name_is_protected` also accepts whatever begins with `.env`, listed here or not.
const std::vector<std::string>& PROTECTED_TARGET_NAMES() {
    static const std::vector<std::string> v = {
        "app",      "lib",      "src",       "apps",       "docs",         "libs",
        "music",    "pages",    "source",    "videos",     "desktop",      "dropbox",
        "onedrive", "pictures", "documents", "downloads",  "components",   ".hg",
        ".env",     ".git",     ".ssh",      ".svn",       ".idea",        ".gnupg",
        ".npmrc",   ".pypirc",  ".vscode",   ".env.local", "google drive", ".env.production"};
    return v;
}
// Each entry has to equal a whole path component, at whatever depth it stands; `my steamapps` is
// not a match.
const std::vector<std::string>& INSTALLED_APP_LIBRARY_SEGMENTS() {
    static const std::vector<std::string> v = {
        "battlenet",    "steamapps",     "xboxgames",      "steamlibrary",         "ea games",
        "gog games",    "battle.net",    "epic games",     "gog galaxy",           "riot games",
        "origin games", "games library", "rockstar games", "ubisoft game launcher"};
    return v;
}
// Searched as plain substrings in a lower-cased text that uses backslashes on all systems and has
// one added at both ends. The separators in a pattern therefore mark whole components. A pattern
// without a closing one, such as `\_internal\python-`, accepts names that go on after it.
const std::vector<std::string>& INSTALLED_APP_PATH_PATTERNS() {
    static const std::vector<std::string> v = {"\\steamapps\\common\\",
                                               "\\steamapps\\downloading\\",
                                               "\\steamapps\\workshop\\",
                                               "\\gog galaxy\\games\\",
                                               "\\epic games\\",
                                               "\\xboxgames\\",
                                               "\\riot games\\",
                                               "\\ubisoft game launcher\\",
                                               "\\battle.net\\",
                                               "\\rockstar games\\",
                                               "\\resources\\app\\node_modules.asar.unpacked\\",
                                               "\\resources\\app\\extensions\\",
                                               "\\_internal\\vscode\\resources\\app\\",
                                               "\\_internal\\python-",
                                               "\\androidsdk\\",
                                               "\\android-sdk\\",
                                               "\\android sdk\\",
                                               "\\flutter\\bin\\cache\\",
                                               "\\flutter\\packages\\flutter",
                                               "\\flutter\\packages\\flutter_tools\\",
                                               "\\flutter\\engine\\",
                                               "\\.gradle\\caches\\",
                                               "\\.gradle\\wrapper\\dists\\",
                                               "\\.m2\\repository\\",
                                               "\\.nuget\\packages\\",
                                               "\\.cargo\\registry\\",
                                               "\\.cargo\\git\\",
                                               "\\go\\pkg\\mod\\"};
    return v;
}
// A direct child of a drive root with one of these names is taken for a work folder before its
// contents are looked at, so it is not reported as an installed application.
const std::vector<std::string>& DEVELOPMENT_TOP_LEVEL_FOLDER_NAMES() {
    static const std::vector<std::string> v = {
        "dev",      "git",       "src",        "www",         "code",     "repo",
        "repos",    "sites",     "users",      "github",      "source",   "project",
        "projects", "workspace", "workspaces", "testproject", "clearvane"};
    return v;
}
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_CHILD_DIR_HINTS() {
    static const std::vector<std::string> v = {
        "bin",     "lib",     "log",     "tmp",     "data",     "libs",     "logs",
        "temp",    "cache",   "assets",  "caches",  "config",   "update",   "configs",
        "locales", "plugins", "runtime", "updates", "runtimes", "resources"};
    return v;
}
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_FILE_NAMES() {
    static const std::vector<std::string> v = {"update.exe", "updater.exe", "unins000.exe",
                                               "uninstall.exe", "uninstaller.exe"};
    return v;
}
// A file with one of these endings is weak evidence:
// `path_is_likely_top_level_installed_app_folder` also wants a telling subfolder beside it. The
// full names in the list above are enough alone.
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_FILE_SUFFIXES() {
    static const std::vector<std::string> v = {".exe", ".dll", ".pak", ".dat"};
    return v;
}

// Written without the leading slash, because they are compared with the part below `/`. A place of
// two components needs both: `/var/lib/x` matches `var/lib`, while `/var/www` does not. `lib*`
// takes in `lib64` and the like.
const std::vector<std::string>& POSIX_SYSTEM_PREFIXES() {
    static const std::vector<std::string> v = {
        "usr",     "etc",       "bin",    "sbin",    "lib*",         "boot",
        "dev",     "proc",      "sys",    "run",     "snap",         "opt",
        "var/lib", "nix/store", "system", "library", "applications", "home/linuxbrew"};
    return v;
}
// Tested before the system prefixes, so `run/media` wins over `run`, and `/run/media/usb` is not a
// system folder while `/run/lock` is.
const std::vector<std::string>& POSIX_SYSTEM_EXCEPTIONS() {
    // Removable drives are mounted below /run/media on several distributions, and
    // /dev/shm is a memory-backed scratch folder rather than a device.
    static const std::vector<std::string> v = {"run/media", "dev/shm"};
    return v;
}
// The order matters, since the first matching rule supplies the name shown to the user.
// `.config/jetbrains` has to stand before the broad `.config` of the last rule, or JetBrains
// folders would be reported as general application data. Places are lower case, relative to the
// home folder and split at `/` on all systems.
const std::vector<ToolPlaceRule>& TOOL_PLACE_RULES() {
    static const std::vector<ToolPlaceRule> rules = {
        {"JetBrains IDE settings, caches, plugins and downloaded JDKs",
         {".config/jetbrains", ".cache/jetbrains", ".local/share/jetbrains", ".jdks"}},
        {"Android SDK, emulator and Android Studio",
         {"android/sdk", ".android", "android-studio", ".androidstudio*", ".config/google",
          ".cache/google", ".local/share/google"}},
        {"Flutter and Dart SDKs and package caches",
         {"development/flutter", "snap/flutter", "fvm", ".fvm", ".pub-cache", ".dart",
          ".dartserver"}},
        {".NET SDKs, tools and package caches", {".dotnet", ".nuget", ".templateengine"}},
        {"Rust toolchains (rustup and Cargo)", {".rustup", ".cargo"}},
        {"SDKMAN! SDKs", {".sdkman"}},
        {"language version managers and runtimes",
         {".nvm", ".nvs", ".fnm", ".volta", ".nodenv", ".bun", ".deno", ".pyenv", ".rye", ".rbenv",
          ".rvm", ".goenv", ".jenv", ".plenv", ".phpenv", ".asdf", ".pixi"}},
        {"Conda and Python distributions",
         {"anaconda*", "miniconda*", "miniforge*", "mambaforge*", ".conda"}},
        {"editor extensions (VS Code and the editors built on it)", {".*/extensions"}},
        {"package manager caches",
         {".npm", ".yarn", ".pnpm-store", ".gradle", ".m2", ".ivy2", ".sbt"}},
        {"Scoop apps", {"scoop"}, PlaceSystems::windows},
        {"Homebrew on Linux", {".linuxbrew"}, PlaceSystems::posix},
        {"per-user application data (XDG folders, Flatpak, Snap, macOS Library)",
         {".config", ".cache", ".local/share", ".local/lib", ".local/state", ".var/app", "snap",
          "library"},
         PlaceSystems::posix},
    };
    return rules;
}

namespace {

// An exact comparison: callers must lower-case the value first, as the lists are in lower case.
bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A text made of separators alone, such as `/`, becomes empty, so callers that must tell a root
// from an unknown path have to handle it themselves.
std::string strip_trailing_separators(std::string text) {
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

std::string resolved_text(const fs::path& path) {
    return path_to_text(resolve_non_strict(path));
}

// Python-style lower() for paths: ASCII fast path, full Unicode otherwise.
std::string lower_path_text(const std::string& text) {
    return unicode_lower(text);
}

// A place given as components below a base folder; a component ending in "*"
// matches every name that begins with the text before it.
struct PlacePattern {
    std::vector<std::string> parts;
};

// Cuts places at `/` and drops empty pieces: `.local/share/jetbrains` gives three parts. A place
// must hold at least one part, because a pattern without parts would match whatever path it is
// compared with.
std::vector<PlacePattern> compile_places(const std::vector<std::string>& places) {
    std::vector<PlacePattern> out;
    for (const auto& place : places) {
        PlacePattern pattern;
        std::size_t pos = 0;
        while (pos <= place.size()) {
            std::size_t next = place.find('/', pos);
            if (next == std::string::npos) next = place.size();
            if (next > pos) pattern.parts.push_back(place.substr(pos, next - pos));
            pos = next + 1;
        }
        out.push_back(std::move(pattern));
    }
    return out;
}

bool component_matches(std::string_view name, std::string_view pattern) {
    if (!pattern.empty() && pattern.back() == '*') {
        // With `lib*` the text compared is `lib`, so both `lib` and `lib64` match. A name shorter
        // than that text fails, as its cut-off beginning is shorter too.
        pattern.remove_suffix(1);
        return name.substr(0, pattern.size()) == pattern;
    }
    return name == pattern;
}

// True when `relative` (components split by `sep`) begins with one of the places.
bool relative_text_in_places(std::string_view relative, char sep,
                             const std::vector<PlacePattern>& places) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // Four components are enough for the places in the tables, the longest of which has three. A
    // place with five parts would not match until this limit is raised.
    while (pos <= relative.size() && parts.size() < 4) {
        std::size_t next = relative.find(sep, pos);
        if (next == std::string_view::npos) next = relative.size();
        if (next > pos) parts.push_back(relative.substr(pos, next - pos));
        pos = next + 1;
    }
    for (const auto& place : places) {
        // The path must be at least as deep as the place: `.local` alone does not match
        // `.local/share`, so a parent of a guarded place is not itself guarded by it.
        if (parts.size() < place.parts.size()) continue;
        bool all = true;
        for (std::size_t i = 0; i < place.parts.size() && all; ++i) {
            all = component_matches(parts[i], place.parts[i]);
        }
        if (all) return true;
    }
    return false;
}

// True when `text` equals `base` or lies below it; `rest` receives the part below.
bool text_under(const std::string& text, const std::string& base, char sep,
                std::string_view& rest) {
    // An empty base is refused, since it is a prefix of all texts and an unknown home folder would
    // otherwise cover the whole disk.
    if (base.empty() || text.size() < base.size() || text.compare(0, base.size(), base) != 0)
        return false;
    if (text.size() == base.size()) {
        rest = {};
        return true;
    }
    // A base that ends in a separator (a file-system root) needs no second one.
    if (base.back() == sep) {
        rest = std::string_view(text).substr(base.size());
        return true;
    }
    // The match has to end at a component border: with the base `/home/dev`, the text
    // `/home/devel` stops here, while `/home/dev/x` goes on with the rest `x`.
    if (text[base.size()] != sep) return false;
    rest = std::string_view(text).substr(base.size() + 1);
    return true;
}

char native_separator() {
    return is_windows() ? '\\' : '/';
}

const std::vector<PlacePattern>& posix_system_places() {
    // Compiled once, on first use; the language makes this initialisation safe when several
    // threads arrive together.
    static const auto places = compile_places(POSIX_SYSTEM_PREFIXES());
    return places;
}

struct CompiledToolRule {
    const ToolPlaceRule* rule;
    std::vector<PlacePattern> places;
};

const std::vector<CompiledToolRule>& tool_rules_here() {
    static const auto rules = [] {
        std::vector<CompiledToolRule> out;
        for (const auto& rule : TOOL_PLACE_RULES()) {
            // Rules meant for the other system are left out here, once, so the lookup need not
            // check the system again.
            if ((rule.systems == PlaceSystems::posix && is_windows()) ||
                (rule.systems == PlaceSystems::windows && !is_windows())) {
                continue;
            }
            // The pointer refers to an element of the static rule table, which lives until the
            // program ends. Callers can therefore keep the rule that `tool_place_rule_for_text`
            // hands out.
            out.push_back({&rule, compile_places(rule.places)});
        }
        return out;
    }();
    return rules;
}

// The environment the per-user guards are computed from, and what they computed.
struct UserPlacesState {
    // The three raw values are the key of the snapshot: `user_places_state` compares them with the
    // current environment to see whether the computed fields below still hold.
    std::optional<std::string> appdata;
    std::optional<std::string> localappdata;
    std::optional<std::string> home;
    std::vector<std::string> appdata_prefixes;
    std::string home_text;  // resolved, lower-cased, no trailing separator; "" when unknown
};

// Guards the pointer, not the state behind it. A published state is const and held by shared
// ownership, so a reader goes on using its copy after the lock is released, even if another thread
// replaces the pointer.
std::mutex g_places_mutex;
std::shared_ptr<const UserPlacesState> g_places_state;

std::string last_component(const std::string& text) {
    // Looks for backslashes alone, as it serves the AppData prefixes, which exist on Windows.
    // Without one the whole text comes back, a case the caller recognises by the equal length.
    const std::size_t cut = text.find_last_of('\\');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Reads the environment on each call and reuses the last snapshot while the values are equal, so a
// changed variable takes effect at the next call. Two threads may compute at the same time; each
// returns the state built from the values it read, and the later one stays published.
std::shared_ptr<const UserPlacesState> user_places_state() {
    std::optional<std::string> appdata, local;
    if (is_windows()) {
        appdata = get_env("APPDATA");
        local = get_env("LOCALAPPDATA");
    }
    const std::optional<std::string> home = get_env(is_windows() ? "USERPROFILE" : "HOME");
    {
        std::lock_guard<std::mutex> lock(g_places_mutex);
        if (g_places_state && g_places_state->appdata == appdata &&
            g_places_state->localappdata == local && g_places_state->home == home) {
            return g_places_state;
        }
    }
    // Computed outside the lock (it resolves paths), then published as one value.
    auto state = std::make_shared<UserPlacesState>();
    state->appdata = appdata;
    state->localappdata = local;
    state->home = home;
    auto add = [&state](std::string prefix) {
        // Two variables that lead to the same folder leave one prefix.
        if (!prefix.empty() && !contains(state->appdata_prefixes, prefix))
            state->appdata_prefixes.push_back(std::move(prefix));
    };
    for (const auto& value : {appdata, local}) {
        if (!value || value->empty()) continue;
        add(strip_trailing_separators(lower_path_text(resolved_text(path_from_text(*value)))));
    }
    // The AppData folder above Roaming and Local also holds LocalLow and the rest of
    // the per-user application data: it is guarded as a whole.
    for (std::size_t i = 0, n = state->appdata_prefixes.size(); i < n; ++i) {
        // Copied rather than referenced, because `add` may grow the vector and move its strings.
        // The loop bound was taken beforehand, so parents added on the way are not examined in
        // turn.
        const std::string prefix = state->appdata_prefixes[i];
        const std::string name = last_component(prefix);
        // The name is the whole prefix when there is no backslash, and the subtraction below would
        // then wrap around.
        if (name.size() >= prefix.size()) continue;
        const std::string parent = prefix.substr(0, prefix.size() - name.size() - 1);
        if ((name == "roaming" || name == "local") && last_component(parent) == "appdata")
            add(parent);
    }
    if (home && !home->empty()) {
        // A home of `/` is left as it is by the length test that follows. Stripping it would give
        // an empty text, which stands for an unknown home and would switch the tool rules off.
        std::string text = lower_path_text(resolved_text(path_from_text(*home)));
        if (!(text.size() == 1 && text[0] == native_separator()))
            text = strip_trailing_separators(text);
        // A drive root keeps its separator ("c:" would be a drive-relative path).
        if (is_windows() && !text.empty() && text.back() == ':') text += '\\';
        state->home_text = text;
    }
    std::lock_guard<std::mutex> lock(g_places_mutex);
    g_places_state = state;
    return state;
}

}  // namespace

std::vector<std::string> appdata_prefixes() {
    if (!is_windows()) return {};
    return user_places_state()->appdata_prefixes;
}

std::string normalized_lower_path(const fs::path& path) {
    return lower_path_text(resolved_text(path));
}

// Uses backslashes on all systems so that one pattern list serves them all:
// `/home/dev/.m2/repository` becomes `\home\dev\.m2\repository`. A file-system root `/` ends up
// empty.
std::string normalized_scan_text(const fs::path& path) {
    std::string text = normalized_lower_path(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// Expects resolved, lower-cased text. On POSIX the name plays no part, and `/` itself is not a hit
// because no component is left to compare; `validate_scan_root` turns that root away by a separate
// test.
bool lower_text_is_system(const std::string& lower_resolved, const std::string& lower_name) {
    if (!is_windows()) {
        std::string_view rest;
        if (!text_under(lower_resolved, "/", '/', rest)) return false;
        static const auto exceptions = compile_places(POSIX_SYSTEM_EXCEPTIONS());
        if (relative_text_in_places(rest, '/', exceptions)) return false;
        return relative_text_in_places(rest, '/', posix_system_places());
    }
    for (const auto& prefix : WINDOWS_SYSTEM_PREFIXES()) {
        if (lower_resolved == prefix) return true;
        if (lower_resolved.size() > prefix.size() &&
            lower_resolved.compare(0, prefix.size(), prefix) == 0 &&
            lower_resolved[prefix.size()] == '\\') {
            return true;
        }
    }
    return contains(DANGEROUS_ROOT_NAMES(), lower_name);
}

bool path_is_probably_system(const fs::path& path) {
    const std::string lower_name = lower_path_text(path_name_text(path));
    const fs::path resolved = resolve_non_strict(path);
    // The name goes in as typed and the path as resolved, so a link called `windows` is caught
    // even when its target has another name.
    if (lower_text_is_system(lower_path_text(path_to_text(resolved)), lower_name)) return true;
    if (is_windows()) {
        // "Program Files." or a short name is the folder Windows opens for it.
        return contains(DANGEROUS_ROOT_NAMES(), lower_path_text(path_name_text(resolved)));
    }
    // As typed, too: a system folder reached through a link (macOS's /etc is
    // /private/etc) is refused by the name the user gave it.
    std::error_code ec;
    // Collapses `.` and `..` in the text without following links, which keeps the spelling the
    // user gave. If no absolute path can be formed, the verdict on the resolved path stands.
    const fs::path absolute = fs::absolute(path, ec);
    return !ec && lower_text_is_system(lower_path_text(path_to_text(absolute.lexically_normal())),
                                       lower_name);
}

namespace {

// The resolved path is the root of its drive, share or file system.
bool resolved_is_its_anchor(const fs::path& resolved) {
    const std::string anchor = path_anchor_text(resolved);
    // Without an anchor text the standard library's rule serves: the parent path of a root is the
    // root itself.
    if (anchor.empty()) return resolved == resolved.parent_path();
    return lower_path_text(strip_trailing_separators(path_to_text(resolved))) ==
           lower_path_text(strip_trailing_separators(anchor));
}

}  // namespace

// A drive letter mapped onto a folder (subst, a mapped network drive) resolves to
// that folder, yet its root is still the root of a drive to the user: the path is a
// root when it is one either resolved or as written.
bool is_drive_root(const fs::path& path) {
    return resolved_is_its_anchor(resolve_non_strict(path)) ||
           (is_windows() && resolved_is_its_anchor(absolute_unresolved(path)));
}

bool is_windows_drive_root(const fs::path& path) {
    if (!is_windows()) return false;
    return is_drive_root(path);
}

// Returns null when the home folder is unknown, when the path lies outside it or when no place
// matches. The home folder itself leaves nothing to compare and so is not a hit, while
// `.cargo/registry` below it finds the Rust rule.
const ToolPlaceRule* tool_place_rule_for_text(const std::string& lower_resolved) {
    const auto state = user_places_state();
    if (state->home_text.empty()) return nullptr;
    std::string_view rest;
    if (!text_under(lower_resolved, state->home_text, native_separator(), rest)) return nullptr;
    for (const auto& compiled : tool_rules_here()) {
        if (relative_text_in_places(rest, native_separator(), compiled.places)) {
            return compiled.rule;
        }
    }
    return nullptr;
}

const ToolPlaceRule* tool_place_rule_for(const fs::path& path) {
    return tool_place_rule_for_text(normalized_lower_path(path));
}

// Covers more than AppData: the tool places below the home folder count as well. Outside Windows
// there are no prefixes, and the tool rules alone decide.
bool lower_text_is_appdata(const std::string& lower_resolved) {
    const auto state = user_places_state();
    if (!state->appdata_prefixes.empty()) {
        const std::string text = strip_trailing_separators(lower_resolved);
        std::string_view rest;
        for (const auto& prefix : state->appdata_prefixes) {
            if (text_under(text, prefix, '\\', rest)) return true;
        }
    }
    return tool_place_rule_for_text(lower_resolved) != nullptr;
}

bool path_is_likely_appdata_or_installed_app(const fs::path& path) {
    return lower_text_is_appdata(normalized_lower_path(path));
}

bool path_is_direct_child_of_scan_root(const fs::path& path, const fs::path& root) {
    fs::path rp, rr;
    const bool ok_path = try_resolve_non_strict(path, rp);
    const bool ok_root = try_resolve_non_strict(root, rr);
    // Both sides are compared in the same form. If either cannot be resolved, both are taken as
    // written, since a resolved path and an unresolved root could differ in spelling for the same
    // folder.
    if (ok_path && ok_root) return rp.parent_path() == rr;
    return path.parent_path() == root;
}

bool padded_scan_text_matches_installed_pattern(const std::string& padded,
                                                std::size_t search_from) {
    for (const auto& pattern : INSTALLED_APP_PATH_PATTERNS()) {
        // Lets a caller that has already tested the beginning look at the new end alone. Going
        // back by the pattern's length finds a match that straddles the border: with `search_from`
        // 20 and a pattern of 12 characters the search starts at 8.
        const std::size_t start = search_from > pattern.size() ? search_from - pattern.size() : 0;
        if (padded.find(pattern, start) != std::string::npos) return true;
    }
    return false;
}

bool lower_name_is_library_segment(const std::string& lower_name) {
    return contains(INSTALLED_APP_LIBRARY_SEGMENTS(), lower_name);
}

bool path_is_likely_installed_app_or_game_library(const fs::path& path) {
    std::string text = normalized_scan_text(path);
    // Leading separators are cut before one is added at each end, so a share's double backslash
    // does not stay doubled. The closing one lets the last folder match: `d:\xboxgames` becomes
    // `\d:\xboxgames\`, which contains `\xboxgames\`.
    std::size_t first = text.find_first_not_of('\\');
    text = first == std::string::npos ? std::string() : text.substr(first);
    const std::string padded = "\\" + text + "\\";
    if (padded_scan_text_matches_installed_pattern(padded)) return true;
    // These are the components as the caller wrote them, which still show a library name that
    // resolving a link would replace.
    for (const auto& part : path) {
        std::string name = lower_path_text(path_to_text(part));
        if (name.empty() || name == "/" || name == "\\") continue;
        if (lower_name_is_library_segment(name)) return true;
    }
    // The components as resolved, too: another spelling names the same library.
    for (std::size_t pos = 1; pos < padded.size();) {
        const std::size_t next = padded.find('\\', pos);
        if (next == std::string::npos) break;
        if (lower_name_is_library_segment(padded.substr(pos, next - pos))) return true;
        pos = next + 1;
    }
    return false;
}

// The prefix test goes beyond the list: `.env.staging` is protected without an entry of its own.
bool target_name_is_protected(const std::string& name) {
    const std::string lower = lower_path_text(name);
    return contains(PROTECTED_TARGET_NAMES(), lower) || lower.rfind(".env", 0) == 0;
}

bool path_target_name_is_protected(const fs::path& path) {
    return target_name_is_protected(path_name_text(path));
}

bool has_protected_direct_child(const fs::path& path) {
    auto st = safe_stat(path);
    // A missing path or a plain file has no children to protect, so the answer is false; the
    // doubtful case, a folder that cannot be listed, goes the other way.
    if (!st || st->type != EntryType::directory) return false;
    std::vector<DirEntry> listing;
    if (!list_directory(path, listing)) return true;  // unreadable counts as protected
    for (const auto& e : listing) {
        const std::string lower = lower_path_text(path_to_text(fs::path(e.name)));
        // The entry's type is not asked, so a `.git` file, as Git worktrees have, protects the
        // folder just like a `.git` directory.
        if (lower == ".hg" || lower == ".git" || lower == ".svn" || lower.rfind(".env", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Applies to direct children of a Windows drive root. The tests on names and status come first,
// and a project marker ends the matter before the listing is weighed. After that an installer name
// decides alone, then an executable-like file with a telling subfolder, then log and cache folders
// together.
bool path_is_likely_top_level_installed_app_folder(const fs::path& path, const fs::path& root) {
    if (!is_windows_drive_root(root)) return false;
    if (!path_is_direct_child_of_scan_root(path, root)) return false;
    if (contains(DEVELOPMENT_TOP_LEVEL_FOLDER_NAMES(), lower_path_text(path_name_text(path))))
        return false;
    auto st = safe_stat(path);
    if (!st || st->type != EntryType::directory || is_symlink_or_junction(path)) return false;
    if (folder_has_top_level_project_marker(path)) return false;
    std::vector<DirEntry> listing;
    if (!list_directory(path, listing)) return false;
    std::vector<std::string> folder_names, file_names;
    bool installer = false, executable_like = false;
    std::size_t seen = 0;
    for (const auto& e : listing) {
        // At most 160 entries are weighed, to bound the work in huge folders. Skipped links count
        // towards that number, and what comes later in the listing has no influence.
        if (seen++ >= 160) break;
        const std::string name = lower_path_text(path_to_text(fs::path(e.name)));
        // Links are ignored because what they lead to does not belong to this folder's own
        // contents.
        if (e.is_link || e.type == EntryType::symlink) continue;
        if (e.type == EntryType::directory) {
            folder_names.push_back(name);
        } else if (e.type == EntryType::regular) {
            file_names.push_back(name);
            if (contains(TOP_LEVEL_INSTALLED_APP_FILE_NAMES(), name)) {
                installer = true;
                executable_like = true;
            }
            for (const auto& suffix : TOP_LEVEL_INSTALLED_APP_FILE_SUFFIXES()) {
                if (ends_with(name, suffix)) executable_like = true;
            }
        }
    }
    // A folder that is empty, or holds nothing but links, gives no evidence either way.
    if (folder_names.empty() && file_names.empty()) return false;
    if (installer) return true;
    bool hint = false, has_log = false, has_cache = false;
    for (const auto& name : folder_names) {
        // Looser than the hint list: `logs-old` counts as a log folder and `webcache` as a cache
        // folder.
        const bool log = name.rfind("log", 0) == 0;
        const bool cache = name.find("cache") != std::string::npos;
        if (contains(TOP_LEVEL_INSTALLED_APP_CHILD_DIR_HINTS(), name) || log || cache) hint = true;
        has_log = has_log || log;
        has_cache = has_cache || cache;
    }
    // `tool.exe` beside `plugins` is enough; `tool.exe` beside `notes` is not.
    if (executable_like && hint) return true;
    // Without an executable, logs and caches could just as well come from a project, so the wider
    // project test has the last word.
    if (has_log && has_cache && !has_project_context(path)) return true;
    return false;
}

// Returns quietly when the root may be scanned and throws otherwise. The order decides which
// reason the user reads: a missing path is reported before a wrong type, and a system folder
// before a tool place.
void validate_scan_root(const fs::path& root) {
    const std::string text = path_to_text(root);
    auto st = safe_stat(root);
    if (!st) throw ScanRootError(ScanRootErrorKind::not_found, "Path does not exist: " + text);
    if (st->type != EntryType::directory) {
        throw ScanRootError(ScanRootErrorKind::not_a_folder, "Path is not a folder: " + text);
    }
    if (is_symlink_or_junction(root)) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan a symlink or junction as the root folder.");
    }
    // A drive root on Windows passes this test, so a whole drive can be scanned; the root of a
    // POSIX file system is refused.
    if (is_drive_root(root) && !is_windows_drive_root(root)) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan a filesystem root directly. Choose a "
                            "workspace/project folder instead.");
    }
    if (path_is_probably_system(root)) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan likely system folder: " + text);
    }
    if (path_is_likely_appdata_or_installed_app(root)) {
        // The test above does not say what it found. A rule here gives the message its name; null
        // means that an AppData prefix was the reason.
        if (const ToolPlaceRule* rule = tool_place_rule_for(root)) {
            throw ScanRootError(ScanRootErrorKind::refused,
                                "Clearvane will not scan installed tools, IDEs or SDKs directly (" +
                                    rule->name + "). Choose a workspace/project folder instead.");
        }
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan AppData or installed-application locations "
                            "directly. Choose a workspace/project folder instead.");
    }
    // Comes last because it looks for names at whatever depth, not for places below a known base,
    // and its message is the least specific about the cause.
    if (path_is_likely_installed_app_or_game_library(root)) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan installed game/app/toolchain library folders "
                            "directly. Choose a developer workspace/project folder instead.");
    }
}

}  // namespace clearvane
