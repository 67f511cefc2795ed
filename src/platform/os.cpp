/*
 * Answers questions about the user's system: environment values, the home folder, the desktop
 * trash folder and the running program's path. home_dir reads through get_env, and both the trash
 * lookup and "~" expansion build on home_dir, so a change in what it accepts reaches them too. An
 * unknown folder comes back as an empty path, which has to be tested before a name is joined to
 * it, because the result would otherwise be a relative path. Only ensure_desktop_trash_files_dir
 * changes the disk.
 */
#include "platform/os.hpp"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace clearvane {

bool is_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

const std::string& recycle_bin_name() {
    static const std::string name = is_windows() ? "Recycle Bin" : "Trash";
    return name;
}

std::optional<std::string> get_env(const std::string& name) {
#ifdef _WIN32
    std::wstring wname = path_from_text(name).native();
    // Cleared first, so that an error left by an earlier call cannot make an empty variable look
    // unset.
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (needed == 0) {
        // Zero also answers a variable that is set but empty.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The size query counts the terminating null, the second call does not: for "abc" needed is 4
    // and got is 3, so the resize drops the null.
    std::wstring value(needed, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), needed);
    value.resize(got);
    return path_to_text(std::filesystem::path(value));
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

namespace {

#ifndef _WIN32
// The home folder the user database names for this user; empty when it names none.
std::filesystem::path user_database_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to give. The size is only a first guess: ERANGE
    // doubles it until it reaches 1 MiB, where one last call is made.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr) return {};
    // pw_dir points into buffer, so the path must be built before this function returns.
    return std::filesystem::path(found->pw_dir);
}
#endif

}  // namespace

std::filesystem::path home_dir() {
    // A relative value would put the data folder under whatever the current folder is.
    auto home = get_env(is_windows() ? "USERPROFILE" : "HOME");
    if (home && !home->empty() && path_from_text(*home).is_absolute()) {
        return path_from_text(*home);
    }
#ifdef _WIN32
    auto drive = get_env("HOMEDRIVE");
    auto rest = get_env("HOMEPATH");
    // Neither half is absolute alone: "C:" and "\Users\x" have to be joined as text before the
    // test.
    if (drive && rest && path_from_text(*drive + *rest).is_absolute()) {
        return path_from_text(*drive + *rest);
    }
    return {};
#else
    std::filesystem::path from_database = user_database_home();
    return from_database.is_absolute() ? from_database : std::filesystem::path();
#endif
}

std::filesystem::path desktop_trash_files_dir() {
    if (is_windows()) return {};
    const std::filesystem::path home = home_dir();
#ifdef __APPLE__
    return home.empty() ? home : home / ".Trash";
#else
    auto data_home = get_env("XDG_DATA_HOME");
    // Tested before home, so an absolute value works even when no home is known.
    if (data_home && path_from_text(*data_home).is_absolute()) {
        return path_from_text(*data_home) / "Trash" / "files";
    }
    if (home.empty()) return {};
    return home / ".local" / "share" / "Trash" / "files";
#endif
}

std::filesystem::path ensure_desktop_trash_files_dir() {
    const std::filesystem::path files = desktop_trash_files_dir();
    if (files.empty()) throw std::runtime_error("No home folder is known for this user.");
    std::error_code error;
    if (std::filesystem::is_directory(files, error)) return files;
    const std::filesystem::path trash = files.parent_path();
    // Must be read before create_directories, which may make this folder too. On macOS the parent
    // is the home folder itself, and finding it already there keeps its permissions untouched.
    const bool had_trash = std::filesystem::is_directory(trash, error);
    std::filesystem::create_directories(files, error);
    if (error) throw std::runtime_error(path_to_text(files) + ": " + error.message());
    std::filesystem::permissions(files, std::filesystem::perms::owner_all, error);
    if (!had_trash) std::filesystem::permissions(trash, std::filesystem::perms::owner_all, error);
    return files;
}

std::filesystem::path executable_path() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD got =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return {};
        // A result equal to the buffer size means a truncated name. The buffer grows fourfold, 260
        // to 1040 and so on, for at most six tries.
        if (got < buffer.size()) {
            buffer.resize(got);
            return std::filesystem::path(buffer);
        }
        buffer.assign(buffer.size() * 4, L'\0');  // truncated: ask again with more room
    }
    return {};
#else
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
#endif
}

std::filesystem::path expand_user(const std::filesystem::path& path) {
    const auto& native = path.native();
    if (native.empty() || native[0] != '~') return path;
    if (native.size() > 1 && native[1] != '/' &&
        !(is_windows() && native[1] == static_cast<std::filesystem::path::value_type>('\\'))) {
        return path;  // "~user" forms are left alone
    }
    std::filesystem::path home = home_dir();
    if (home.empty()) return path;
    // Only "~" and "~" with one separator are this short; for "~/docs", substr(2) leaves "docs" to
    // join.
    if (native.size() <= 2) return home;
    return home / std::filesystem::path(native.substr(2));
}

}  // namespace clearvane
