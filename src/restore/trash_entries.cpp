/*
 * Finds the Trash folders that could hold a given original path and turns their information files
 * into TrashEntry values. trash_folders_for pairs each folder with the top directory that its
 * relative paths start from; entries_in_trash_folder takes such a pair and passes each information
 * file's text to parse_trashinfo, which decodes the path and the deletion date. Dates become
 * seconds since the Unix epoch, so that they can be compared whatever zone they were written in.
 * Nothing is cached here and nothing on disk is changed. Malformed dates and information texts
 * give an empty optional, and a bad information file is passed over without ending the listing.
 */
#include "restore/trash_entries.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/file_status.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "storage/json_files.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Calendar fields as written, with no zone attached: utc_seconds reads them as UTC,
// parse_deletion_date may hand them to mktime as local time.
struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DDThh:mm:ss" and the rest of the text after it.
std::optional<DateFields> parse_date_fields(const std::string& text, std::string& rest) {
    DateFields f;
    int consumed = 0;
    // The widths are only upper limits, so "2024-1-2T..." would still fill six fields. Requiring
    // exactly 19 consumed characters rejects such short forms and makes substr(19) below valid.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &f.year, &f.month, &f.day, &f.hour,
                    &f.minute, &f.second, &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds; 23:59:60 then counts as 00:00:00 of the next day.
    // Day 31 passes for every month, and the later conversion rolls it over: 30 February 2023
    // becomes 2 March.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
        f.second > 60) {
        return std::nullopt;
    }
    rest = text.substr(19);
    // Fractions of a second carry nothing the match needs.
    if (!rest.empty() && rest[0] == '.') {
        // Drops the dot and its digits but keeps the zone: ".125+02:00" leaves "+02:00".
        std::size_t i = 1;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        rest = rest.substr(i);
    }
    return f;
}

std::int64_t utc_seconds(const DateFields& f) {
    using namespace std::chrono;
    const sys_days days{year{f.year} / month{static_cast<unsigned>(f.month)} /
                        day{static_cast<unsigned>(f.day)}};
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400 + f.hour * 3600 +
           f.minute * 60 + f.second;
}

// "Z", "+hh:mm", "+hhmm" or "-..." as seconds east of UTC.
std::optional<int> offset_seconds(const std::string& text) {
    if (text == "Z") return 0;
    // Six characters can only be "+hh:mm" and five only "+hhmm". Empty text fails here too, which
    // is how parse_utc_timestamp refuses a time without a zone.
    if (text.size() != 6 && text.size() != 5) return std::nullopt;
    if (text[0] != '+' && text[0] != '-') return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (text.size() == 6) {
        if (text[3] != ':' || std::sscanf(text.c_str() + 1, "%2d:%2d", &hours, &minutes) != 2) {
            return std::nullopt;
        }
    } else if (std::sscanf(text.c_str() + 1, "%2d%2d", &hours, &minutes) != 2) {
        return std::nullopt;
    }
    const int sign = text[0] == '-' ? -1 : 1;
    return sign * (hours * 3600 + minutes * 60);
}

// The content is split at '\n' only, so a file with "\r\n" line ends would otherwise keep '\r' in
// its paths and section names.
std::string trim_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

bool is_real_folder(const fs::path& path) {
    const auto status = safe_lstat(path);
    return status && status->type == EntryType::directory;
}

}  // namespace

// "%2F" becomes 2 * 16 + 15 = 47, which is '/'. A '%' without two hex digits after it is kept as
// it stands, so decoding never fails.
std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::int64_t> parse_deletion_date(const std::string& text) {
    std::string rest;
    const auto fields = parse_date_fields(text, rest);
    if (!fields) return std::nullopt;
    if (!rest.empty()) {
        const auto offset = offset_seconds(rest);
        if (!offset) return std::nullopt;
        // The offset is seconds east of UTC, so it is subtracted: 12:00:00+02:00 is 10:00:00 UTC.
        return utc_seconds(*fields) - *offset;
    }
    std::tm local{};
    local.tm_year = fields->year - 1900;
    local.tm_mon = fields->month - 1;
    local.tm_mday = fields->day;
    local.tm_hour = fields->hour;
    local.tm_min = fields->minute;
    local.tm_sec = fields->second;
    // A negative value makes mktime work out whether daylight saving time applied at that date; 0
    // would shift summer dates by the saving in zones that have one.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> parse_utc_timestamp(const std::string& text) {
    std::string rest;
    const auto fields = parse_date_fields(text, rest);
    if (!fields) return std::nullopt;
    const auto offset = offset_seconds(rest);
    if (!offset) return std::nullopt;
    return utc_seconds(*fields) - *offset;
}

// The first "Path=" and the first non-empty "DeletionDate=" win, and both count only inside the
// "[Trash Info]" section. A path is required; without a readable date the entry is still returned.
std::optional<TrashEntry> parse_trashinfo(const std::string& content, const fs::path& top_dir) {
    TrashEntry entry;
    bool in_section = false;
    bool have_path = false;
    std::size_t start = 0;
    // The last line needs no '\n': end is then the content's size, start moves one past it and the
    // loop stops.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const std::string line = trim_line_end(content.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            in_section = line == "[Trash Info]";
            continue;
        }
        if (!in_section) continue;
        if (line.rfind("Path=", 0) == 0 && !have_path) {
            // Decoding comes after the line was trimmed, so a name ending in an encoded space
            // ("%20") keeps it.
            const fs::path stored = path_from_text(percent_decode(line.substr(5)));
            if (stored.empty()) return std::nullopt;
            if (stored.is_absolute()) {
                entry.original = stored.lexically_normal();
            } else {
                // A relative path means nothing without a top directory, and the home Trash is
                // listed with none.
                if (top_dir.empty()) return std::nullopt;
                entry.original = (top_dir / stored).lexically_normal();
            }
            have_path = true;
        } else if (line.rfind("DeletionDate=", 0) == 0 && entry.deletion_date.empty()) {
            entry.deletion_date = line.substr(13);
            entry.deleted_at = parse_deletion_date(entry.deletion_date);
        }
    }
    if (!have_path) return std::nullopt;
    return entry;
}

fs::path home_trash_dir() {
    const auto data_home = get_env("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is ignored in favour of the default below.
    if (data_home && !data_home->empty() && path_from_text(*data_home).is_absolute()) {
        return path_from_text(*data_home) / "Trash";
    }
    return home_dir() / ".local" / "share" / "Trash";
}

fs::path volume_top_dir(const fs::path& path) {
#ifndef _WIN32
    fs::path current = fs::absolute(path).lexically_normal();
    struct stat st {};
    // The original has usually been moved away, perhaps with its parents, so this climbs to the
    // nearest path that still exists and takes its device.
    while (::lstat(path_to_text(current).c_str(), &st) != 0) {
        if (current == current.parent_path()) return {};
        current = current.parent_path();
    }
    const dev_t device = st.st_dev;
    // Climbs while the parent is on the same device; the last folder before the device changes is
    // the mount point, or "/" is reached.
    while (current != current.parent_path()) {
        struct stat parent {};
        if (::stat(path_to_text(current.parent_path()).c_str(), &parent) != 0 ||
            parent.st_dev != device) {
            break;
        }
        current = current.parent_path();
    }
    return current;
#else
    return fs::absolute(path).root_path();
#endif
}

std::vector<TrashFolder> trash_folders_for(const fs::path& original) {
    std::vector<TrashFolder> folders;
    const fs::path home = home_trash_dir();
    if (is_real_folder(home)) folders.push_back({home, {}});
#ifndef _WIN32
    const fs::path top = volume_top_dir(original);
    if (!top.empty()) {
        const std::string uid = std::to_string(static_cast<unsigned long>(::getuid()));
        // "$topdir/.Trash" must be a real folder with the sticky bit; otherwise it is ignored.
        const fs::path shared = top / ".Trash";
        struct stat st {};
        if (::lstat(path_to_text(shared).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            (st.st_mode & S_ISVTX) != 0 && is_real_folder(shared / uid)) {
            folders.push_back({shared / uid, top});
        }
        const fs::path own = top / path_from_text(".Trash-" + uid);
        if (is_real_folder(own)) folders.push_back({own, top});
    }
#else
    (void)original;
#endif
    // The home Trash can be the volume's own when the volume is the home's.
    for (std::size_t i = 1; i < folders.size(); ++i) {
        // Home can only be at index 0 and is the one kept. The two volume folders have different
        // paths, so at most one can match and the loop may stop after erasing.
        if (folders[i].dir.lexically_normal() == folders[0].dir.lexically_normal()) {
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return folders;
}

std::vector<TrashEntry> entries_in_trash_folder(const TrashFolder& folder) {
    std::vector<TrashEntry> entries;
    const fs::path info_dir = folder.dir / "info";
    const fs::path files_dir = folder.dir / "files";
    if (!is_real_folder(info_dir) || !is_real_folder(files_dir)) return entries;
    std::error_code ec;
    // An error while opening or advancing ends the loop, and the entries gathered so far are
    // returned.
    for (fs::directory_iterator it(info_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path info = it->path();
        const std::string name = path_name_text(info);
        const std::string suffix = ".trashinfo";
        // With "<=" a file named just ".trashinfo" is passed over, since it would leave an empty
        // stored name.
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const auto status = safe_lstat(info);
        if (!status || status->type != EntryType::regular) continue;
        std::string content;
        if (!read_whole_file(info, content)) continue;
        auto entry = parse_trashinfo(content, folder.top_dir);
        if (!entry) continue;
        entry->info = info;
        // The two folders are matched by name: "info/a.txt.trashinfo" describes "files/a.txt". The
        // stored name can differ from the original's, which comes from "Path=".
        entry->stored = files_dir / path_from_text(name.substr(0, name.size() - suffix.size()));
        if (!safe_lstat(entry->stored)) continue;  // an orphaned information file
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace clearvane
