#include "platform/path_text.hpp"

#include <algorithm>
#include <system_error>

namespace clearvane {

namespace fs = std::filesystem;

#ifdef _WIN32
std::string path_to_text(const fs::path& path) {
    std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

fs::path path_from_text(const std::string& text) {
    // Built from char8_t: a plain char string would go through the ANSI code page.
    return fs::path(std::u8string(text.begin(), text.end()));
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
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    std::wstring out;
    std::size_t pos = 0;
    if (text.rfind(L"\\\\", 0) == 0) {
        // A share ("\\\\server\\share") or device ("\\\\?\\") prefix keeps its two separators.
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
