/*
 * Moves one item into a freedesktop Trash by a single rename between two open folders. The item's
 * parent is opened first, then device numbers decide between the home Trash and a volume Trash,
 * then an information file is created exclusively to reserve a name, and only then is the item
 * renamed. Helpers hand back open descriptors, and errors travel as a TrashOutcome, a problem text
 * or errno, which has to be read before another system call replaces it. On Windows the same entry
 * point only returns an error text.
 */
#include "restore/trash_move.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/path_text.hpp"
#include "platform/rename_back.hpp"
#include "platform/unique_fd.hpp"
#include "restore/trash_entries.hpp"
#include "storage/timestamps.hpp"

namespace clearvane {

namespace fs = std::filesystem;

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" (C3 A9) gives
// "%C3%A9". A "%" in a name is itself written as "%25", so that decoding gives the original name
// back.
std::string trashinfo_path_text(const std::string& path_text) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path_text.size());
    for (const char c : path_text) {
        // Plain char may be signed; without the cast a byte above 0x7F could be negative and the
        // shift below would index outside DIGITS.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~' || byte == '/';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += DIGITS[byte >> 4];
            out += DIGITS[byte & 0x0F];
        }
    }
    return out;
}

void install_freedesktop_trash() {
    set_trash_function(move_to_freedesktop_trash);
}

#ifdef _WIN32

TrashOutcome move_to_freedesktop_trash(const fs::path&, const std::optional<fs::path>&) {
    return {false, "The desktop Trash is not used on Windows; items go to the Recycle Bin."};
}

#else

namespace {

// O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor out
// of started programs. Links are still followed, so these flags serve only for paths that are
// taken as spelled.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A limit in bytes, not characters. It is applied to the information file's name, the longer of
// the entry's two names, so the stored name fits as well.
constexpr std::size_t NAME_MAX_BYTES = 255;
const std::string INFO_SUFFIX = ".trashinfo";

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

TrashOutcome failure(std::string text) {
    TrashOutcome outcome;
    outcome.error_text = std::move(text);
    return outcome;
}

// Like failure(), but marks that the move was turned down because the item is not where the scan
// says it should be.
TrashOutcome refusal(std::string text) {
    TrashOutcome outcome = failure(std::move(text));
    outcome.refused = true;
    return outcome;
}

// Absolute, "." and ".." removed, no trailing separator.
fs::path clean_absolute(const fs::path& path) {
    // Purely textual, so links stay unresolved for the later checks. "/a/b/../c/" becomes "/a/c/",
    // whose empty last part is then dropped to give "/a/c"; "/" has no relative part and stays as
    // it is.
    fs::path clean = fs::absolute(path).lexically_normal();
    if (clean.filename().empty() && clean.has_relative_path()) clean = clean.parent_path();
    return clean;
}

// The folder holding the item, opened so that it is certainly where the scan root says:
// the root's parent as spelled, then the root and every folder below it without following
// a link. Without a root, the item's parent as spelled.
UniqueFd open_verified_parent(const fs::path& item, const std::optional<fs::path>& scan_root,
                              TrashOutcome& problem) {
    const fs::path parent = item.parent_path();
    if (!scan_root) {
        UniqueFd folder(::open(path_to_text(parent).c_str(), DIR_FLAGS));
        if (folder.get() < 0) {
            problem = failure("The folder " + path_to_text(parent) + " could not be opened (" +
                              errno_text(errno) + ").");
        }
        return folder;
    }
    const fs::path root = clean_absolute(*scan_root);
    if (!path_lies_below(item, root)) {
        problem = refusal("Refused: target is outside the folder that was scanned.");
        return UniqueFd();
    }
    UniqueFd folder;
    // The root is opened by name from its parent, so that a root that has become a link is noticed
    // too. "/" has no parent to start from and is opened directly.
    if (root.has_filename()) {
        UniqueFd above(::open(path_to_text(root.parent_path()).c_str(), DIR_FLAGS));
        if (above.get() >= 0)
            folder = UniqueFd(open_child_folder(above.get(), path_name_text(root)));
    } else {
        folder = UniqueFd(::open(path_to_text(root).c_str(), DIR_FLAGS));
    }
    // Must run from the outermost folder inwards, because each step is opened by its bare name
    // inside the one before. For root "/r" and item "/r/a/b/f" the steps are "/r/a" and "/r/a/b".
    std::vector<fs::path> steps = parent_chain_below(item, root);
    fs::path failed_at = root;
    for (std::size_t i = 0; folder.get() >= 0 && i < steps.size(); ++i) {
        failed_at = steps[i];
        // The new folder is opened before the assignment gives up the old descriptor, which the
        // call still needs.
        folder = UniqueFd(open_child_folder(folder.get(), path_name_text(steps[i])));
    }
    if (folder.get() < 0) {
        // Saved at once, since building the messages may change errno. A link that is not followed
        // shows up as ELOOP or, when a folder was demanded, as ENOTDIR, so both count as a
        // refusal.
        const int code = errno;
        if (code == ELOOP || code == ENOTDIR) {
            problem = refusal(
                "Refused: a folder on the way to the target is now a link or not "
                "a folder: " +
                path_to_text(failed_at) + "; nothing was moved.");
        } else if (code == ENOENT) {
            problem = failure("Path no longer exists.");
        } else {
            problem = failure("The folder " + path_to_text(failed_at) + " could not be opened (" +
                              errno_text(code) + ").");
        }
    }
    return folder;
}

// A folder inside an open one, created (private to the user) when missing, never a link.
UniqueFd open_or_create_folder(int parent, const std::string& name) {
    int fd = open_child_folder(parent, name);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST means that something else created the name in the meantime; the second open then
        // decides whether it is a usable folder.
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
        fd = open_child_folder(parent, name);
    }
    return UniqueFd(fd);
}

// A folder named after this user's number may have been made by somebody else, so the name alone
// does not decide.
bool owned_by_user(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
}

// The two descriptors are what the move works on; the two paths only supply text, for the reported
// location and for the "Path=" line.
struct TrashPlace {
    UniqueFd files;
    UniqueFd info;
    fs::path dir;      // the Trash folder, for the reported location
    fs::path top_dir;  // the volume's top folder; empty for the home Trash
};

// "files" and "info" of an open Trash folder.
bool open_trash_parts(int trash, TrashPlace& place) {
    // On failure one of the two may be open; a later call with the same place replaces both.
    place.files = open_or_create_folder(trash, "files");
    place.info = open_or_create_folder(trash, "info");
    return place.files.get() >= 0 && place.info.get() >= 0;
}

dev_t device_of(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The home Trash when its data folder is on the item's device (nothing, with an empty
// problem, when it is on another one). A home Trash that cannot be used is then a failure:
// an item of the home's device never goes to a volume Trash instead.
std::optional<TrashPlace> home_trash_for(dev_t device, std::string& problem) {
    // Has three results: a place, nothing with a problem text (the move must stop), or nothing
    // with an empty text (a volume Trash may be tried).
    const fs::path trash = home_trash_dir();
    std::error_code ec;
    fs::create_directories(trash.parent_path(), ec);
    UniqueFd data(::open(path_to_text(trash.parent_path()).c_str(), DIR_FLAGS));
    if (data.get() < 0) {
        problem = "Trash location unavailable: could not open " +
                  path_to_text(trash.parent_path()) + " (" + errno_text(errno) + ").";
        return std::nullopt;
    }
    // Compared before the Trash folder is created, so no home Trash is made for an item that
    // cannot be renamed into it.
    if (device_of(data.get()) != device) return std::nullopt;
    UniqueFd folder = open_or_create_folder(data.get(), path_name_text(trash));
    TrashPlace place;
    place.dir = trash;
    // The device is checked again because the Trash folder can itself be a mount point, on another
    // device than the folder around it.
    if (folder.get() < 0 || device_of(folder.get()) != device ||
        !open_trash_parts(folder.get(), place)) {
        problem = "Trash location unavailable: " + path_to_text(trash) +
                  " is not a folder that Clearvane can use (" + errno_text(errno) + ").";
        return std::nullopt;
    }
    return place;
}

// "$topdir/.Trash/$uid" when ".Trash" is a real folder with the sticky bit, otherwise
// "$topdir/.Trash-$uid"; the same places the restore looks in.
std::optional<TrashPlace> volume_trash_for(const fs::path& item, dev_t device) {
    const fs::path top = volume_top_dir(item);
    if (top.empty()) return std::nullopt;
    UniqueFd top_fd(::open(path_to_text(top).c_str(), DIR_FLAGS));
    if (top_fd.get() < 0 || device_of(top_fd.get()) != device) return std::nullopt;
    const std::string uid = std::to_string(static_cast<unsigned long>(::getuid()));
    TrashPlace place;
    place.top_dir = top;
    // The shared ".Trash" is only opened, never created. If it or the user's folder in it does not
    // qualify, control falls through to ".Trash-$uid".
    UniqueFd shared(open_child_folder(top_fd.get(), ".Trash"));
    struct stat st {};
    if (shared.get() >= 0 && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
        UniqueFd own = open_or_create_folder(shared.get(), uid);
        if (own.get() >= 0 && owned_by_user(own.get()) && open_trash_parts(own.get(), place)) {
            place.dir = top / ".Trash" / uid;
            return place;
        }
    }
    UniqueFd own = open_or_create_folder(top_fd.get(), ".Trash-" + uid);
    if (own.get() >= 0 && owned_by_user(own.get()) && open_trash_parts(own.get(), place)) {
        place.dir = top / (".Trash-" + uid);
        return place;
    }
    return std::nullopt;
}

// The name without its last bytes, so that the entry's names fit the file system; a
// character that is several bytes long is never cut in half.
std::string shortened(const std::string& name, std::size_t max_bytes) {
    // name[cut] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut
    // moves left. "aé" (61 C3 A9) with a limit of 2 starts at A9, steps back to C3 and gives "a".
    if (name.size() <= max_bytes) return name;
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// write() may take only part of the bytes, so the rest is offered again. An interrupted call is
// repeated, and a result of zero counts as failure, so the loop cannot run forever.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

TrashOutcome move_to_freedesktop_trash(const fs::path& path,
                                       const std::optional<fs::path>& scan_root) {
    const fs::path item = clean_absolute(path);
    const std::string name = path_name_text(item);
    if (name.empty() || name == "." || name == "..") {
        return failure("The path has no name that could go into the Trash.");
    }
    TrashOutcome problem;
    const UniqueFd parent = open_verified_parent(item, scan_root, problem);
    if (parent.get() < 0) return problem;
    struct stat item_status {};
    // A link is examined as itself: its own device chooses the Trash, not that of its target.
    if (::fstatat(parent.get(), name.c_str(), &item_status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return failure("Path no longer exists.");
        return failure("The item could not be examined (" + errno_text(errno) + ").");
    }

    std::string home_problem;
    std::optional<TrashPlace> place = home_trash_for(item_status.st_dev, home_problem);
    // Has to come before the volume lookup, which would otherwise take an item whose home Trash is
    // merely unusable.
    if (!home_problem.empty()) return failure(home_problem);
    if (!place) place = volume_trash_for(item, item_status.st_dev);
    if (!place) {
        return failure(
            "No Trash on this drive can take the item, and Clearvane does not copy items into "
            "the Trash of another drive; it was left in place.");
    }

    // Relative to the volume's top folder, the form the freedesktop Trash prefers there.
    std::string recorded = path_to_text(item);
    if (!place->top_dir.empty() && path_lies_below(item, place->top_dir)) {
        // For a volume mounted at "/mnt/usb", "/mnt/usb/docs/a.txt" is recorded as "docs/a.txt",
        // which stays right when the volume is mounted elsewhere.
        recorded = path_to_text(item.lexically_relative(place->top_dir));
    }
    const std::string info_text = "[Trash Info]\nPath=" + trashinfo_path_text(recorded) +
                                  "\nDeletionDate=" + local_iso_timestamp(wall_clock_now()) + "\n";

    // The information file first, created exclusively: its name reserves the entry's name.
    std::string entry;
    for (int n = 1; n <= 10000 && entry.empty(); ++n) {
        const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
        // The suffix is added after shortening, so it is never cut off. The first try leaves 255 -
        // 10 = 245 bytes for the name; the second, with ".2", leaves 243.
        const std::string candidate =
            shortened(name, NAME_MAX_BYTES - INFO_SUFFIX.size() - suffix.size()) + suffix;
        const std::string info_name = candidate + INFO_SUFFIX;
        const int fd = ::openat(place->info.get(), info_name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failure("The Trash information file could not be created (" + errno_text(errno) +
                           ").");
        }
        const UniqueFd info(fd);
        struct stat taken {};
        // A file can lie in "files" without an information file. The reservation just made is then
        // withdrawn and the next number tried.
        if (::fstatat(place->files.get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            ::unlinkat(place->info.get(), info_name.c_str(), 0);  // a stray entry holds the name
            continue;
        }
        // Flushed to disk before the item moves, so that the record of its origin is not still
        // waiting in memory when the item leaves its folder.
        if (!write_all(info.get(), info_text) || ::fsync(info.get()) != 0) {
            const int code = errno;
            ::unlinkat(place->info.get(), info_name.c_str(), 0);
            return failure("The Trash information file could not be written (" + errno_text(code) +
                           ").");
        }
        entry = candidate;
    }
    if (entry.empty()) return failure("The Trash has no free name for this item.");

    run_last_step_hook(item);
    // The name in "files" may have been taken since it was looked up; the rename must then fail
    // rather than replace what is there.
    if (rename_at_no_replace(parent.get(), name, place->files.get(), entry) != 0) {
        const int code = errno;
        ::unlinkat(place->info.get(), (entry + INFO_SUFFIX).c_str(), 0);
        if (code == ENOENT) return failure("Path no longer exists.");
        // Equal device numbers do not rule this out: a bind mount shows the same device, yet a
        // rename across mount points fails with EXDEV.
        if (code == EXDEV) {
            return failure(
                "The item is on another file system than its Trash; Clearvane does "
                "not copy items and left it in place.");
        }
        return failure("The Trash move failed (" + errno_text(code) +
                       "); the item was left in "
                       "place.");
    }
    TrashOutcome moved;
    moved.ok = true;
    moved.location = path_to_text(place->dir / "files" / path_from_text(entry));
    return moved;
}

#endif

}  // namespace clearvane
