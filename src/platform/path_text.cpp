#include "platform/path_text.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;

#ifdef _WIN32
// Names are UTF-16 that need not be well formed: an unpaired surrogate is kept as
// its own three-byte sequence (WTF-8), so every name survives the round trip.
std::string path_to_text(const fs::path& path) {
    const std::wstring& wide = path.native();
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8_append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        utf8_append(out, unit);
    }
    return out;
}

fs::path path_from_text(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = utf8_decode(text, i, cp);
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (len == 0 && b0 == 0xED && i + 2 < text.size()) {
            // A surrogate written on its own (see path_to_text).
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80) {
                cp = 0xD000 | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
                len = 3;
            }
        }
        if (len == 0) {
            cp = 0xFFFD;  // a stray byte names nothing on Windows
            len = 1;
        }
        if (cp >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(cp);
        }
        i += len;
    }
    return fs::path(std::move(wide));
}

const std::string& preferred_separator_text() {
    static const std::string sep = "\\";
    return sep;
}
#else
std::string path_to_text(const fs::path& path) {
    return path.native();
}

fs::path path_from_text(const std::string& text) {
    return fs::path(text);
}

const std::string& preferred_separator_text() {
    static const std::string sep = "/";
    return sep;
}
#endif

std::string path_name_text(const fs::path& path) {
    return path_to_text(path.filename());
}

#ifdef _WIN32
namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

wchar_t ascii_upper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool starts_with_device_prefix(const std::wstring& text) {
    return text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) &&
           (text[2] == L'?' || text[2] == L'.') && is_separator(text[3]);
}

// "\\?\C:\x" and "\\.\C:\x" become "C:\x", "\\?\UNC\server\share" becomes
// "\\server\share"; other device paths stay as they are.
std::wstring plain_spelling(const std::wstring& text) {
    if (!starts_with_device_prefix(text)) return text;
    const std::wstring rest = text.substr(4);
    if (rest.size() >= 4 && ascii_upper(rest[0]) == L'U' && ascii_upper(rest[1]) == L'N' &&
        ascii_upper(rest[2]) == L'C' && is_separator(rest[3])) {
        return L"\\\\" + rest.substr(4);
    }
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == L':') {
        if (rest.size() == 2) return rest + L"\\";  // the volume: its root folder
        if (is_separator(rest[2])) return rest;
    }
    return text;
}

// Length of the anchor of a full path: "C:\" (3), "\\server\share\" (up to and with
// the separator after the share, or the whole text), "\\.\device\", "\" (1); 0 when
// the text has none. `complete` tells whether it is a drive or share root.
std::size_t anchor_length(const std::wstring& text, bool& complete) {
    complete = false;
    if (text.size() >= 3 && is_drive_letter(text[0]) && text[1] == L':' && is_separator(text[2])) {
        complete = true;
        return 3;
    }
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        // Two components after the leading pair: server and share, or device marker and name.
        std::size_t pos = 2;
        for (int part = 0; part < 2; ++part) {
            const std::size_t next = text.find_first_of(L"\\/", pos);
            if (next == std::wstring::npos) {
                complete = part == 1 && pos < text.size();
                return text.size();
            }
            if (part == 1) {
                complete = next > pos;
                return next + 1;
            }
            pos = next + 1;
        }
    }
    if (text.size() >= 2 && is_drive_letter(text[0]) && text[1] == L':') return 2;
    if (!text.empty() && is_separator(text[0])) return 1;
    return 0;
}

std::wstring full_path_name(const std::wstring& text) {
    std::wstring buffer(std::max<std::size_t>(text.size() + 64, 260), L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD got = GetFullPathNameW(text.c_str(), static_cast<DWORD>(buffer.size()),
                                           buffer.data(), nullptr);
        if (got == 0) return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return buffer;
        }
        buffer.assign(got + 1, L'\0');
    }
    return {};
}

// The "\\?\" form of a full path in its plain spelling.
std::wstring verbatim_form(const std::wstring& full) {
    if (starts_with_device_prefix(full)) return full;
    if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1]))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring final_path_of(HANDLE handle) {
    std::wstring buffer(512, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD got =
            GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return plain_spelling(buffer);
        }
        buffer.assign(got + 1, L'\0');
    }
    return {};
}

// Errors that mean "this prefix does not exist", as opposed to "it could not be read".
bool error_means_missing(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
        case ERROR_NOT_READY:
        case ERROR_INVALID_DRIVE:
            return true;
        default:
            return false;
    }
}

HANDLE open_attributes_only(const std::wstring& text) {
    return CreateFileW(text.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opened as the plain text first, so the system applies its own reading of names
// (blanks and dots at the end of a folder name); the "\\?\" form serves paths
// too long for that.
HANDLE open_for_name(const std::wstring& full) {
    HANDLE handle = open_attributes_only(full);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD plain_error = GetLastError();
    handle = open_attributes_only(verbatim_form(full));
    if (handle == INVALID_HANDLE_VALUE) SetLastError(plain_error);
    return handle;
}

}  // namespace

fs::path absolute_unresolved(const fs::path& path) {
    const std::wstring plain = plain_spelling(path.native());
    const std::wstring full = full_path_name(plain.empty() ? std::wstring(L".") : plain);
    return full.empty() ? path : fs::path(plain_spelling(full));
}

fs::path system_path(const fs::path& path) {
    const std::wstring& text = path.native();
    if (starts_with_device_prefix(text)) return path;
    const std::wstring full = full_path_name(text.empty() ? std::wstring(L".") : text);
    if (full.empty()) return path;
    return fs::path(verbatim_form(full));
}

std::string path_anchor_text(const fs::path& path) {
    const std::wstring text = plain_spelling(path.native());
    bool complete = false;
    std::wstring anchor = text.substr(0, anchor_length(text, complete));
    if (!complete) return {};
    std::replace(anchor.begin(), anchor.end(), L'/', L'\\');
    if (anchor.back() != L'\\') anchor += L'\\';
    return path_to_text(fs::path(anchor));
}

// Made absolute the way Windows reads the text (current folder of a bare "C:", "."
// and "..", trailing dots and blanks, "/"), then the longest prefix that exists is
// opened and asked for its final name (links, junctions, short names, letter case),
// and the part that does not exist yet is appended.
bool try_resolve_non_strict(const fs::path& path, fs::path& out) {
    const std::wstring plain = plain_spelling(path.native());
    std::wstring full = full_path_name(plain.empty() ? std::wstring(L".") : plain);
    if (full.empty()) {
        out = path;
        return false;
    }
    full = plain_spelling(full);
    bool complete = false;
    const std::size_t anchor = anchor_length(full, complete);
    std::vector<std::wstring> parts;
    for (std::size_t pos = anchor; pos < full.size();) {
        std::size_t next = full.find(L'\\', pos);
        if (next == std::wstring::npos) next = full.size();
        if (next > pos) parts.push_back(full.substr(pos, next - pos));
        pos = next + 1;
    }
    bool failed = false;
    for (std::size_t kept = parts.size() + 1; kept-- > 0;) {
        std::wstring prefix = full.substr(0, anchor);
        for (std::size_t i = 0; i < kept; ++i) {
            if (i > 0) prefix += L'\\';
            prefix += parts[i];
        }
        if (prefix.empty()) break;
        HANDLE handle = open_for_name(prefix);
        if (handle == INVALID_HANDLE_VALUE) {
            if (!error_means_missing(GetLastError())) failed = true;
            continue;
        }
        std::wstring resolved = final_path_of(handle);
        CloseHandle(handle);
        if (resolved.empty()) {
            failed = true;
            continue;
        }
        for (std::size_t i = kept; i < parts.size(); ++i) {
            if (resolved.back() != L'\\') resolved += L'\\';
            resolved += parts[i];
        }
        out = fs::path(resolved);
        return !failed;
    }
    // Nothing of it exists (a drive that is not there): the absolute form.
    out = fs::path(full);
    return !failed;
}
bool final_path_matches(const fs::path& resolved) {
    const std::wstring expected = plain_spelling(resolved.native());
    // The item itself, not what a link or junction in its place points at.
    auto open_item = [](const std::wstring& text) {
        return CreateFileW(text.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = open_item(expected);
    if (handle == INVALID_HANDLE_VALUE) handle = open_item(verbatim_form(expected));
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring now = final_path_of(handle);
    CloseHandle(handle);
    if (now.empty() || now.size() != expected.size()) return false;
    return CompareStringOrdinal(now.data(), static_cast<int>(now.size()), expected.data(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}
#else
bool final_path_matches(const fs::path& resolved) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(resolved, ec))) return false;
    const fs::path parent = fs::canonical(resolved.parent_path(), ec);
    return !ec && parent / resolved.filename() == resolved;
}

fs::path absolute_unresolved(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

fs::path system_path(const fs::path& path) {
    return path;
}

std::string path_anchor_text(const fs::path& path) {
    return path.has_root_directory() ? "/" : "";
}

bool try_resolve_non_strict(const fs::path& path, fs::path& out) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) {
        out = resolved;
        return true;
    }
    fs::path absolute = fs::absolute(path, ec);
    out = ec ? path : absolute.lexically_normal();
    return false;
}
#endif

fs::path resolve_non_strict(const fs::path& path) {
    fs::path out;
    try_resolve_non_strict(path, out);
    return out;
}

}  // namespace clearvane

namespace clearvane {

#ifdef _WIN32
// Done on the text: mingw's path type neither turns "/" into "\\" here nor knows
// "\\\\server\\share" as one root, and would make a share path drive-relative.
fs::path normalize_root_path(const fs::path& path) {
    // "\\\\?\\C:\\x" and "\\\\.\\C:\\x" are shown as the "C:\\x" they name.
    std::wstring text = plain_spelling(path.native());
    std::replace(text.begin(), text.end(), L'/', L'\\');
    std::wstring out;
    std::size_t pos = 0;
    if (text.size() >= 4 && text.rfind(L"\\\\", 0) == 0 && (text[2] == L'?' || text[2] == L'.') &&
        text[3] == L'\\') {
        // A device prefix ("\\\\?\\", "\\\\.\\") is kept whole: "." there is no folder.
        out = text.substr(0, 4);
        pos = 4;
    } else if (text.rfind(L"\\\\", 0) == 0) {
        // A share ("\\\\server\\share") keeps its two leading separators.
        out = L"\\\\";
        pos = 2;
    } else if (text.size() >= 2 && text[1] == L':') {
        out = text.substr(0, 2);
        pos = 2;
        if (text.size() > 2 && text[2] == L'\\') {
            out += L'\\';
            pos = 3;
        }
    } else if (!text.empty() && text[0] == L'\\') {
        out = L"\\";
        pos = 1;
    }
    const std::size_t anchor = out.size();
    while (pos <= text.size()) {
        std::size_t next = text.find(L'\\', pos);
        if (next == std::wstring::npos) next = text.size();
        const std::wstring part = text.substr(pos, next - pos);
        if (!part.empty() && part != L".") {
            if (out.size() > anchor) out += L'\\';
            out += part;
        }
        pos = next + 1;
    }
    if (out.empty()) return fs::path(L".");
    return fs::path(out);
}
#else
fs::path normalize_root_path(const fs::path& path) {
    fs::path preferred = path;
    preferred.make_preferred();
    fs::path out;
    for (const auto& part : preferred) {
        const auto& text = part.native();
        if (text.empty()) continue;
        if (text.size() == 1 && text[0] == '.') continue;
        out /= part;
    }
    if (out.empty()) return fs::path(".");
    return out;
}
#endif

fs::path join_walk_path(const fs::path& folder, const fs::path& name) {
    const auto& text = folder.native();
    if (text.size() == 1 && text[0] == '.') return name;
    return folder / name;
}

}  // namespace clearvane
