#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/file_status.hpp"

namespace clearvane {

// One entry of a folder listing, typed without following links.
struct DirEntry {
    std::filesystem::path::string_type name;
    EntryType type = EntryType::unknown;
    // True for a symbolic link, a junction, or any entry whose link test failed.
    bool is_link = false;
    // For a link: the target is a folder (the listing's one test that follows links).
    bool link_to_directory = false;
    // For a link: the target is a regular file.
    bool link_to_file = false;
    // Filled only when the listing was asked for file status: regular files carry
    // their size and modification time read without following links.
    bool has_status = false;
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    // Filled only when the listing was asked for allocation: what a regular file, and on
    // POSIX also a link itself, takes on disk (links 0 when unknown).
    FileAllocation allocation;
};

enum class ListingDetail {
    types,        // names and entry types only (one system call per batch of entries)
    file_status,  // also the status of every regular file
    // The status of every regular file with its allocation, and on POSIX the allocation
    // of every link itself; links are then not followed, so link_to_directory and
    // link_to_file stay false.
    allocation,
};

// Lists a folder in the order the file system returns its entries, without "."
// and "..". Returns false, with an empty list, when the folder cannot be listed or the
// listing broke off part-way; `error` then receives the system's error code (errno, or
// GetLastError on Windows). Folders below the system's path-length limit are reached one
// stretch of components at a time.
bool list_directory(const std::filesystem::path& folder, std::vector<DirEntry>& out,
                    ListingDetail detail = ListingDetail::types, int* error = nullptr);

// A folder kept open so that its subfolders can be opened relative to it, without a path
// lookup from the root (POSIX). Never holds anything on Windows.
class FolderHandle {
  public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};
using SharedFolder = std::shared_ptr<const FolderHandle>;

// Subfolders this deep or deeper are opened by their path and keep no handle, so a walk
// holds at most this many folders open per thread.
inline constexpr std::size_t FOLDER_HANDLE_DEPTH_LIMIT = 32;

// list_directory for `folder`, whose parent is open in `parent` (or null): the folder is
// then opened by `name` relative to the parent and never through a link. When `keep` is
// not null and the listing succeeds, it receives the open folder for the listings of the
// folder's own subfolders. On Windows both handles are ignored. When `folder_status` is not
// null and the listing succeeds, it receives the folder's own status (on POSIX read from
// the open folder, allocation included; on Windows its times only).
bool list_directory_in(const SharedFolder& parent, const std::filesystem::path::string_type& name,
                       const std::filesystem::path& folder, std::vector<DirEntry>& out,
                       ListingDetail detail, int* error, SharedFolder* keep,
                       FileStatus* folder_status = nullptr);

// True when a listing failure means the folder exists but could not be read
// (permission, I/O error), as opposed to a folder that vanished or is no folder.
bool listing_error_is_unreadable(int error);

#ifndef _WIN32
// Opens a folder for reading like open(O_DIRECTORY), also when its path is longer
// than the system's limit. Returns -1 with errno set on failure.
int open_folder_fd(const std::filesystem::path& folder);
// Opens the folder holding `path` (as open_folder_fd) and stores the last
// component in `leaf`; for paths too long to name in one system call.
int open_parent_fd(const std::filesystem::path& path, std::string& leaf);
#endif

// Counts calls of list_directory in this process; tests use it to check that a
// scan lists each folder a bounded number of times.
std::uint64_t directory_listing_count();

}  // namespace clearvane
