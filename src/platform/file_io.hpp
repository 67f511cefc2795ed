#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clearvane {

enum class FileReadState {
    ok,
    missing,      // nothing at the path (a dangling link counts as missing)
    not_regular,  // a folder, a FIFO, a device or anything else but a regular file
    too_large,    // more bytes than the cap
    failed,       // it exists but could not be opened or read
};

struct FileReadResult {
    FileReadState state = FileReadState::failed;
    std::string bytes;   // the whole content when state is ok
    std::string reason;  // a short English text for anything but ok
};

// Reads a regular file (links followed) of at most max_bytes bytes. Never blocks on a FIFO,
// never reads more than max_bytes + 1 bytes, and never throws on I/O.
FileReadResult read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// A regular file opened for reading at any offset. It keeps reading the file it opened, even
// after that file was deleted or replaced at its path (on Windows it is opened with delete
// sharing, so it never stops anyone from deleting it).
class RandomAccessFile {
  public:
    // Nothing when the path holds no regular file that can be opened.
    static std::optional<RandomAccessFile> open(const std::filesystem::path& path);
    RandomAccessFile(RandomAccessFile&& other) noexcept;
    RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;
    ~RandomAccessFile();

    std::uint64_t size() const { return size_; }  // when it was opened
    // Exactly `length` bytes from `offset` into `out`; false when they cannot all be read.
    bool read_at(std::uint64_t offset, std::size_t length, std::string& out) const;

  private:
    RandomAccessFile() = default;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
};

// Appends one record line (the text must end with its line break) to a log that several
// threads and processes write, creating the file when missing. The record goes out in one
// write while an advisory lock on the file is held (flock / LockFileEx; waited for at most a
// moment, then written without it). A line left unfinished by an earlier failed write is
// ended first, so the record always starts a line of its own. A write that fails part-way
// removes its own bytes again, and only when nothing else was appended meanwhile: bytes of
// another writer are never cut. Returns false when the record could not be written.
bool append_log_line(const std::filesystem::path& path, std::string_view line);

}  // namespace clearvane
