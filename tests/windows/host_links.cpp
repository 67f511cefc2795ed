/*
 * Creates symbolic links and drive letters for tests, and removes them again when the owning
 * object is destroyed. On Windows the Win32 calls do this directly. Under Wine the paths are
 * translated to host paths and the host's ln and rm do the work; since those programs cannot be
 * waited on, the code polls until the link appears or disappears. Callers check ok() before
 * relying on the result, and the linked folder has to outlive the object.
 */
#include "host_links.hpp"

#include <windows.h>

#include <chrono>
#include <thread>

namespace clearvane::testing {

namespace fs = std::filesystem;

namespace {

using UnixFileNameFunction = char*(CDECL*)(LPCWSTR);

// Looked up at run time because only Wine's kernel32 exports this function; elsewhere the result
// is null and unix_path_of returns an empty string.
UnixFileNameFunction unix_file_name_function() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<UnixFileNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// The host path Wine maps a Windows path to; empty when there is none.
std::string unix_path_of(const fs::path& path) {
    auto convert = unix_file_name_function();
    if (convert == nullptr) return {};
    char* name = convert(path.c_str());
    if (name == nullptr) return {};
    std::string out(name);
    // Wine hands over a buffer from the process heap, so it is copied first and then released with
    // HeapFree, not free or delete.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// The Windows path of a host program, for CreateProcessW.
std::wstring dos_path_of(const char* unix_path) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using DosFileNameFunction = WCHAR*(CDECL*)(LPCSTR);
    auto convert = kernel == nullptr
                       ? nullptr
                       : reinterpret_cast<DosFileNameFunction>(reinterpret_cast<void*>(
                             GetProcAddress(kernel, "wine_get_dos_file_name")));
    // An empty result makes start_host_program return false, so callers need no check of their
    // own.
    if (convert == nullptr) return {};
    WCHAR* name = convert(unix_path);
    if (name == nullptr) return {};
    std::wstring out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::wstring shell_quoted(const std::string& unix_path) {
    std::wstring out = L"\"";
    // The host path is UTF-8; going through u8string converts it as such, whatever the active code
    // page. The quotes keep a path with spaces together as one argument.
    out += fs::path(std::u8string(unix_path.begin(), unix_path.end())).wstring();
    out += L"\"";
    return out;
}

// Wine starts a host program handed to CreateProcessW but gives back no handle to
// wait on, so callers poll for the program's effect.
bool start_host_program(const std::wstring& program, const std::wstring& arguments) {
    if (program.empty()) return false;
    // CreateProcessW may write to its command line, so this has to be a modifiable string. The
    // program is repeated in it as the first argument.
    std::wstring command_line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return false;
    }
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    return true;
}

template <typename Condition>
bool wait_until(Condition condition) {
    // Gives up after 250 tries 20 ms apart, about five seconds.
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// GetFileAttributesW describes a symbolic link itself, not its target.
bool exists_without_following(const fs::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HostSymlink::HostSymlink(const fs::path& target, const fs::path& link) : link_(link) {
    std::error_code ec;
    directory_ = fs::is_directory(target, ec);
    if (!running_under_wine()) {
        // Windows distinguishes file links from directory links, so the target's kind must be
        // known before creation; the destructor needs it again to choose the matching removal
        // call.
        const DWORD flags = (directory_ ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        ok_ = CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != FALSE;
        return;
    }
    const std::string unix_target = unix_path_of(target);
    const std::string unix_parent = unix_path_of(link.parent_path());
    if (unix_target.empty() || unix_parent.empty()) return;
    const std::u8string name = link.filename().u8string();
    // The link does not exist yet, so its parent is translated and the name appended.
    unix_link_ = unix_parent + "/" + std::string(name.begin(), name.end());
    if (!start_host_program(dos_path_of("/bin/ln"),
                            L"-s " + shell_quoted(unix_target) + L" " + shell_quoted(unix_link_))) {
        // An empty unix_link_ tells the destructor that there is nothing to remove.
        unix_link_.clear();
        return;
    }
    ok_ = wait_until([&] { return exists_without_following(link_); });
}

HostSymlink::~HostSymlink() {
    if (!running_under_wine()) {
        // RemoveDirectoryW on a directory link deletes the link and leaves the target's contents
        // alone.
        if (ok_) directory_ ? RemoveDirectoryW(link_.c_str()) : DeleteFileW(link_.c_str());
        return;
    }
    // Tests unix_link_ rather than ok_, so a link that appeared only after the wait ran out is
    // removed too.
    if (unix_link_.empty()) return;
    if (start_host_program(dos_path_of("/bin/rm"), L"-f " + shell_quoted(unix_link_))) {
        wait_until([&] { return !exists_without_following(link_); });
    }
}

DriveMapping::DriveMapping(wchar_t letter, const fs::path& folder) : letter_(letter) {
    const std::wstring device = std::wstring(1, letter_) + L":";
    if (!running_under_wine()) {
        ok_ = DefineDosDeviceW(0, device.c_str(), folder.c_str()) != FALSE;
        return;
    }
    // Drive C maps to "<prefix>/dosdevices/c:/"; the new letter goes beside it.
    std::string drive_c = unix_path_of(L"C:\\");
    const std::string marker = "/c:";
    const auto at = drive_c.rfind(marker);
    const std::string unix_folder = unix_path_of(folder);
    if (at == std::string::npos || unix_folder.empty()) return;
    // Wine's drive links have lower-case names: 'Q' is 81, plus 32 gives 113, 'q'.
    const char lower =
        static_cast<char>(letter_ >= L'A' && letter_ <= L'Z' ? letter_ + 32 : letter_);
    unix_link_ = drive_c.substr(0, at) + "/" + lower + ":";
    // With -f and -n an existing link of that name is replaced, instead of being followed and the
    // new link placed inside its folder.
    if (!start_host_program(dos_path_of("/bin/ln"), L"-sfn " + shell_quoted(unix_folder) + L" " +
                                                        shell_quoted(unix_link_))) {
        return;
    }
    ok_ = wait_until([&] { return exists_without_following(root()); });
}

DriveMapping::~DriveMapping() {
    const std::wstring device = std::wstring(1, letter_) + L":";
    if (!running_under_wine()) {
        if (ok_) DefineDosDeviceW(DDD_REMOVE_DEFINITION, device.c_str(), nullptr);
        return;
    }
    if (unix_link_.empty()) return;
    if (start_host_program(dos_path_of("/bin/rm"), L"-f " + shell_quoted(unix_link_))) {
        wait_until([&] { return !exists_without_following(root()); });
    }
}

fs::path DriveMapping::root() const {
    // The backslash matters: "Q:" alone would mean the current folder on that drive.
    return fs::path(std::wstring(1, letter_) + L":\\");
}

}  // namespace clearvane::testing
