/*
 * Puts an entry from the Trash back at its original path with a single rename that cannot replace
 * anything. Path helpers work out which folders lie between the scan root and the destination. On
 * POSIX, rename_back_no_replace opens the entry's folder, then walks that chain one descriptor at
 * a time, refusing links and creating missing folders if allowed, and finally checks the entry's
 * type and renames between the two open folders. Working from descriptors keeps the checked
 * folders and the used ones the same even if names change meanwhile. On Windows the rename only
 * reports that the shell does this job.
 */
#include "platform/rename_back.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/links.hpp"
#include "platform/path_text.hpp"
#include "platform/unique_fd.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// Normal form without a trailing separator, so that components compare one to one.
fs::path clean_folder(const fs::path& folder) {
    fs::path clean = folder.lexically_normal();
    // Normalising "a/b/" keeps the final separator, which shows as an empty last component; taking
    // the parent gives "a/b". A bare root such as "/" has no relative part and must stay as it is.
    if (clean.filename().empty() && clean.has_relative_path()) clean = clean.parent_path();
    return clean;
}

}  // namespace

bool path_lies_below(const fs::path& path, const fs::path& base) {
    if (base.empty()) return false;
    // The relative path tells the cases apart. Against base "/a/b", "/a/b/c" gives "c" and lies
    // below, "/a/x" gives "../x" and does not, and the base itself gives ".". It is empty when the
    // two cannot be related, for instance absolute against relative.
    const fs::path relative = path.lexically_normal().lexically_relative(clean_folder(base));
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::vector<fs::path> parent_chain_below(const fs::path& destination, const fs::path& base) {
    const fs::path target = destination.lexically_normal();
    std::vector<fs::path> chain;
    if (path_lies_below(target, base)) {
        fs::path current = clean_folder(base);
        const fs::path relative = target.lexically_relative(current);
        std::vector<fs::path> parts(relative.begin(), relative.end());
        // The last part is the item itself and is left out. For base "/a" and destination
        // "/a/b/c/d.txt" the chain is "/a/b", "/a/b/c"; for "/a/d.txt" it is empty.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            current /= parts[i];
            chain.push_back(current);
        }
        return chain;
    }
    // A root is its own parent, so it yields an empty chain.
    if (target.has_parent_path() && target.parent_path() != target) {
        chain.push_back(target.parent_path());
    }
    return chain;
}

fs::path link_in_parent_chain(const fs::path& destination, const fs::path& base) {
    for (const auto& folder : parent_chain_below(destination, base)) {
        std::error_code ec;
        const auto status = fs::symlink_status(folder, ec);
        // A folder that cannot be examined is reported as if it were a link, so that doubt counts
        // against restoring. A missing one is no error here and ends the search below.
        if (ec && ec != std::errc::no_such_file_or_directory) return folder;
        if (!fs::exists(status)) break;  // the rest is missing and will be created
        if (is_symlink_or_junction(folder)) return folder;
    }
    return {};
}

#ifndef _WIN32
namespace {

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

// O_DIRECTORY makes opening anything but a folder fail, and O_CLOEXEC keeps the descriptor out of
// programs started later. O_NOFOLLOW is left to open_child_folder, so a plain open with these
// flags follows links.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

int open_child_folder(int parent, const std::string& name) {
    // O_NOFOLLOW guards only the last component, so `name` must be a single name and not a path
    // with folders in it.
    return ::openat(parent, name.c_str(), DIR_FLAGS | O_NOFOLLOW);
}

// renameat2 with RENAME_NOREPLACE; file systems without it get link + unlink for
// files, which fails the same way when the destination exists.
int rename_at_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean that the kernel or file system lacks the flag. Any other, such as
    // EEXIST, is the real answer and goes back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    struct stat st {};
    if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    // Folders cannot be hard-linked, and a plain rename could replace an empty folder at the
    // destination, so this case is refused.
    if (S_ISDIR(st.st_mode)) {
        errno = ENOTSUP;
        return -1;
    }
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return -1;
    if (::unlinkat(from_dir, from.c_str(), 0) != 0) {
        // The undo may change errno, so the code of the failed removal is kept for the caller.
        const int saved = errno;
        ::unlinkat(to_dir, to.c_str(), 0);  // the source is still there: undo the new name
        errno = saved;
        return -1;
    }
    return 0;
}

RenameBackOutcome rename_back_no_replace(const fs::path& source, const fs::path& destination,
                                         const fs::path& base, bool create_missing,
                                         std::optional<bool> expect_folder) {
    RenameBackOutcome outcome;
    const fs::path target = destination.lexically_normal();
    const std::string name = path_name_text(target);
    const std::string source_name = path_name_text(source);
    // Checked on the normalised path, so a destination ending in a separator has an empty name and
    // is refused too.
    if (name.empty() || name == "." || name == ".." || source_name.empty()) {
        outcome.note = "The original path has no name to restore to.";
        return outcome;
    }

    // The folder holding the Trash entry, opened without following a link in its place.
    UniqueFd source_dir(
        ::open(path_to_text(source.parent_path().parent_path()).c_str(), DIR_FLAGS));
    if (source_dir.get() >= 0) {
        // The child is opened through the old descriptor before the assignment replaces it. If the
        // first open failed, this step is skipped and the test below reports it.
        source_dir =
            UniqueFd(open_child_folder(source_dir.get(), path_name_text(source.parent_path())));
    }
    if (source_dir.get() < 0) {
        outcome.note =
            "The Recycle Bin/Trash folder could not be opened (" + errno_text(errno) + ").";
        return outcome;
    }

    fs::path start;
    std::vector<fs::path> chain;
    if (path_lies_below(target, base)) {
        start = clean_folder(base);
        chain = parent_chain_below(target, start);
    } else {
        // No scan root to anchor on: the parent must exist and not be a link.
        start = target.parent_path().parent_path();
        chain = {target.parent_path()};
        create_missing = false;
    }
    // The folder that anchors the walk: its parent as spelled, then the folder itself without
    // following a link, so a scanned folder replaced by a link is never restored into.
    UniqueFd folder;
    const fs::path anchor_parent = start.parent_path();
    const std::string anchor_name = path_name_text(start);
    // A root has no name to open inside a parent, so it is opened directly.
    if (anchor_name.empty() || anchor_parent == start) {
        folder = UniqueFd(::open(path_to_text(start).c_str(), DIR_FLAGS));
    } else {
        UniqueFd parent(::open(path_to_text(anchor_parent).c_str(), DIR_FLAGS));
        if (parent.get() >= 0) folder = UniqueFd(open_child_folder(parent.get(), anchor_name));
    }
    if (folder.get() < 0) {
        const int code = errno;
        // Systems differ in which of these codes a link gives when O_DIRECTORY and O_NOFOLLOW are
        // combined, so both must be handled alike.
        if (code == ELOOP || code == ENOTDIR) {
            outcome.note = "The folder " + path_to_text(start) +
                           " is now a link or not a folder; nothing was moved.";
        } else {
            outcome.note = "The folder " + path_to_text(start) + " could not be opened (" +
                           errno_text(code) + "); nothing was moved.";
        }
        return outcome;
    }
    // Each step is opened inside the folder opened before it, never by its full path. Replacing an
    // upper folder by a link during the walk therefore cannot redirect it.
    for (const auto& step : chain) {
        const std::string part = path_name_text(step);
        int next = open_child_folder(folder.get(), part);
        if (next < 0 && errno == ENOENT && create_missing) {
            // The folder is opened again whatever mkdirat returned: if another process made it
            // first, the walk goes on and created_folders is not set for it. Folders made here are
            // not removed if a later step fails, and created_folders then stays true beside ok =
            // false.
            if (::mkdirat(folder.get(), part.c_str(), 0777) == 0) outcome.created_folders = true;
            next = open_child_folder(folder.get(), part);
        }
        if (next < 0) {
            const int code = errno;
            if (code == ELOOP || code == ENOTDIR) {
                outcome.note =
                    "A folder on the way to the original path is now a link or not a "
                    "folder: " +
                    path_to_text(step) + "; nothing was moved.";
            } else if (code == ENOENT) {
                outcome.note = "The original folder " + path_to_text(step) +
                               " no longer exists and lies outside the scanned folder; nothing "
                               "was moved.";
            } else {
                outcome.note = "The folder " + path_to_text(step) + " could not be opened (" +
                               errno_text(code) + "); nothing was moved.";
            }
            return outcome;
        }
        folder = UniqueFd(next);
    }

    // Done last, to leave little time between test and rename. Without an expectation the test is
    // skipped and an entry of any type, even a link, is handed to the rename.
    if (expect_folder) {
        struct stat st {};
        if (::fstatat(source_dir.get(), source_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            outcome.note = "The Recycle Bin/Trash entry could not be read (" + errno_text(errno) +
                           "); nothing was moved.";
            return outcome;
        }
        if (S_ISLNK(st.st_mode)) {
            outcome.note =
                "The Recycle Bin/Trash entry is now a link, not what was moved; nothing was moved.";
            return outcome;
        }
        const bool is_folder = S_ISDIR(st.st_mode);
        // An expected file must be a regular one, so a pipe or socket is refused as "a special
        // file".
        if (*expect_folder ? !is_folder : !S_ISREG(st.st_mode)) {
            outcome.note = std::string("The Recycle Bin/Trash entry is now ") +
                           (is_folder             ? "a folder"
                            : S_ISREG(st.st_mode) ? "a file"
                                                  : "a special file") +
                           ", but a " + (*expect_folder ? "folder" : "file") +
                           " was moved; nothing was moved.";
            return outcome;
        }
    }
    if (rename_at_no_replace(source_dir.get(), source_name, folder.get(), name) != 0) {
        const int code = errno;
        // The rename itself detects an occupied destination; testing beforehand would leave a gap
        // in which something could appear there.
        if (code == EEXIST || code == ENOTEMPTY) {
            outcome.note =
                "Something else is at the original path now; Clearvane overwrote "
                "nothing.";
        } else if (code == EXDEV) {
            outcome.note =
                "The Recycle Bin/Trash entry is on another file system; Clearvane "
                "restores only by renaming and copies nothing.";
        } else if (code == ENOTSUP) {
            outcome.note =
                "This file system cannot rename a folder without the risk of "
                "replacing one; nothing was moved.";
        } else {
            outcome.note = "The rename failed (" + errno_text(code) + "); nothing was moved.";
        }
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}
#else
RenameBackOutcome rename_back_no_replace(const fs::path&, const fs::path&, const fs::path&, bool,
                                         std::optional<bool>) {
    return {false, "Renaming out of the Recycle Bin is done by the Windows shell.", false};
}
#endif

}  // namespace clearvane
