#include "platform/os.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {

bool is_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

std::optional<std::string> get_env(const std::string& name) {
#ifdef _WIN32
    std::wstring wname = path_from_text(name).native();
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (needed == 0) {
        // Zero also answers a variable that is set but empty.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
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

std::filesystem::path home_dir() {
    auto home = get_env(is_windows() ? "USERPROFILE" : "HOME");
    if (home && !home->empty()) return path_from_text(*home);
    if (is_windows()) {
        auto drive = get_env("HOMEDRIVE");
        auto rest = get_env("HOMEPATH");
        if (drive && rest) return path_from_text(*drive + *rest);
    }
    return {};
}

std::filesystem::path executable_path() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD got =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return {};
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
    if (native.size() <= 2) return home;
    return home / std::filesystem::path(native.substr(2));
}

}  // namespace clearvane
