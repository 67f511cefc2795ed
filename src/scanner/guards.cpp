#include "scanner/guards.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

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
    return "refused";
}

const std::vector<std::string>& WINDOWS_SYSTEM_PREFIXES() {
    static const std::vector<std::string> v = {"c:\\windows", "c:\\program files",
                                               "c:\\program files (x86)", "c:\\programdata"};
    return v;
}
const std::vector<std::string>& DANGEROUS_ROOT_NAMES() {
    static const std::vector<std::string> v = {"windows", "programdata", "program files",
                                               "program files (x86)"};
    return v;
}
const std::vector<std::string>& PROTECTED_TARGET_NAMES() {
    static const std::vector<std::string> v = {
        "app",      "lib",      "src",       "apps",       "docs",         "libs",
        "music",    "pages",    "source",    "videos",     "desktop",      "dropbox",
        "onedrive", "pictures", "documents", "downloads",  "components",   ".hg",
        ".env",     ".git",     ".ssh",      ".svn",       ".idea",        ".gnupg",
        ".npmrc",   ".pypirc",  ".vscode",   ".env.local", "google drive", ".env.production"};
    return v;
}
const std::vector<std::string>& INSTALLED_APP_LIBRARY_SEGMENTS() {
    static const std::vector<std::string> v = {
        "battlenet",    "steamapps",     "xboxgames",      "steamlibrary",         "ea games",
        "gog games",    "battle.net",    "epic games",     "gog galaxy",           "riot games",
        "origin games", "games library", "rockstar games", "ubisoft game launcher"};
    return v;
}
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
const std::vector<std::string>& TOP_LEVEL_INSTALLED_APP_FILE_SUFFIXES() {
    static const std::vector<std::string> v = {".exe", ".dll", ".pak", ".dat"};
    return v;
}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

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

struct AppDataState {
    std::optional<std::string> appdata;
    std::optional<std::string> localappdata;
    std::vector<std::string> prefixes;
};

std::mutex g_appdata_mutex;
std::shared_ptr<const AppDataState> g_appdata_state;

}  // namespace

std::vector<std::string> appdata_prefixes() {
    if (!is_windows()) return {};
    auto appdata = get_env("APPDATA");
    auto local = get_env("LOCALAPPDATA");
    {
        std::lock_guard<std::mutex> lock(g_appdata_mutex);
        if (g_appdata_state && g_appdata_state->appdata == appdata &&
            g_appdata_state->localappdata == local) {
            return g_appdata_state->prefixes;
        }
    }
    // Computed outside the lock (it resolves paths), then published as one value.
    auto state = std::make_shared<AppDataState>();
    state->appdata = appdata;
    state->localappdata = local;
    for (const auto& value : {appdata, local}) {
        if (!value || value->empty()) continue;
        std::string prefix =
            strip_trailing_separators(lower_path_text(resolved_text(path_from_text(*value))));
        if (!contains(state->prefixes, prefix)) state->prefixes.push_back(prefix);
    }
    std::lock_guard<std::mutex> lock(g_appdata_mutex);
    g_appdata_state = state;
    return state->prefixes;
}

std::string normalized_lower_path(const fs::path& path) {
    return lower_path_text(resolved_text(path));
}

std::string normalized_scan_text(const fs::path& path) {
    std::string text = normalized_lower_path(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

bool lower_text_is_system(const std::string& lower_resolved, const std::string& lower_name) {
    if (!is_windows()) return false;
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
    if (!is_windows()) return false;
    return lower_text_is_system(normalized_lower_path(path), lower_path_text(path_name_text(path)));
}

bool is_drive_root(const fs::path& path) {
    fs::path resolved = resolve_non_strict(path);
    return resolved == resolved.parent_path();
}

bool is_windows_drive_root(const fs::path& path) {
    if (!is_windows()) return false;
    fs::path resolved = resolve_non_strict(path);
    if (!resolved.has_root_name() || !resolved.has_root_directory()) return false;
    fs::path anchor = resolved.root_name() / resolved.root_directory();
    return lower_path_text(path_to_text(resolved)) == lower_path_text(path_to_text(anchor));
}

bool lower_text_is_appdata(const std::string& lower_resolved) {
    const auto prefixes = appdata_prefixes();
    if (prefixes.empty()) return false;
    const std::string text = strip_trailing_separators(lower_resolved);
    for (const auto& prefix : prefixes) {
        if (text == prefix) return true;
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
            text[prefix.size()] == '\\') {
            return true;
        }
    }
    return false;
}

bool path_is_likely_appdata_or_installed_app(const fs::path& path) {
    if (appdata_prefixes().empty()) return false;
    return lower_text_is_appdata(normalized_lower_path(path));
}

bool path_is_direct_child_of_scan_root(const fs::path& path, const fs::path& root) {
    fs::path rp, rr;
    const bool ok_path = try_resolve_non_strict(path, rp);
    const bool ok_root = try_resolve_non_strict(root, rr);
    if (ok_path && ok_root) return rp.parent_path() == rr;
    return path.parent_path() == root;
}

bool padded_scan_text_matches_installed_pattern(const std::string& padded,
                                                std::size_t search_from) {
    for (const auto& pattern : INSTALLED_APP_PATH_PATTERNS()) {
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
    std::size_t first = text.find_first_not_of('\\');
    text = first == std::string::npos ? std::string() : text.substr(first);
    const std::string padded = "\\" + text + "\\";
    if (padded_scan_text_matches_installed_pattern(padded)) return true;
    for (const auto& part : path) {
        std::string name = lower_path_text(path_to_text(part));
        if (name.empty() || name == "/" || name == "\\") continue;
        if (lower_name_is_library_segment(name)) return true;
    }
    return false;
}

bool target_name_is_protected(const std::string& name) {
    const std::string lower = lower_path_text(name);
    return contains(PROTECTED_TARGET_NAMES(), lower) || lower.rfind(".env", 0) == 0;
}

bool path_target_name_is_protected(const fs::path& path) {
    return target_name_is_protected(path_name_text(path));
}

bool has_protected_direct_child(const fs::path& path) {
    auto st = safe_stat(path);
    if (!st || st->type != EntryType::directory) return false;
    std::vector<DirEntry> listing;
    if (!list_directory(path, listing)) return true;  // unreadable counts as protected
    for (const auto& e : listing) {
        const std::string lower = lower_path_text(path_to_text(fs::path(e.name)));
        if (lower == ".hg" || lower == ".git" || lower == ".svn" || lower.rfind(".env", 0) == 0) {
            return true;
        }
    }
    return false;
}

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
        if (seen++ >= 160) break;
        const std::string name = lower_path_text(path_to_text(fs::path(e.name)));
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
    if (folder_names.empty() && file_names.empty()) return false;
    if (installer) return true;
    bool hint = false, has_log = false, has_cache = false;
    for (const auto& name : folder_names) {
        const bool log = name.rfind("log", 0) == 0;
        const bool cache = name.find("cache") != std::string::npos;
        if (contains(TOP_LEVEL_INSTALLED_APP_CHILD_DIR_HINTS(), name) || log || cache) hint = true;
        has_log = has_log || log;
        has_cache = has_cache || cache;
    }
    if (executable_like && hint) return true;
    if (has_log && has_cache && !has_project_context(path)) return true;
    return false;
}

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
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan AppData or installed-application locations "
                            "directly. Choose a workspace/project folder instead.");
    }
    if (path_is_likely_installed_app_or_game_library(root)) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Clearvane will not scan installed game/app/toolchain library folders "
                            "directly. Choose a developer workspace/project folder instead.");
    }
}

}  // namespace clearvane
