#pragma once

#include <cstdint>
#include <filesystem>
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

// Appends one record line (the text must end with its line break) to a log that several
// threads and processes write, creating the file when missing. The record goes out in one
// write while an advisory lock on the file is held (flock / LockFileEx; waited for at most a
// moment, then written without it). A line left unfinished by an earlier failed write is
// ended first, so the record always starts a line of its own. A write that fails part-way
// removes its own bytes again, and only when nothing else was appended meanwhile: bytes of
// another writer are never cut. Returns false when the record could not be written.
bool append_log_line(const std::filesystem::path& path, std::string_view line);

}  // namespace clearvane
