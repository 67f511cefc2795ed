#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace clearvane {

// Writes the bytes to "<path>.tmp" beside the target, flushes them to the disk, renames the
// temporary file over the target in one step and (on POSIX) flushes the folder, so a power
// cut leaves either the old or the new file, never an empty one. Creates missing parent
// folders. Failures are thrown as std::filesystem::filesystem_error; a failure leaves an
// existing target as it was and removes the temporary file.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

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

// Appends one line (the text must end with its line break) to a log file, creating it when
// missing. A line left unfinished by an earlier failed write is ended first, and a write that
// fails part-way is cut off again where possible, so one broken write never glues the next
// record onto a damaged line. Returns false when the line could not be written.
bool append_log_line(const std::filesystem::path& path, std::string_view line);

}  // namespace clearvane
