#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace clearvane {

// A file that replaces its target in one step. The bytes go to a temporary file beside the
// target whose name is new for every write ("." + name + "." + random digits + ".tmp"),
// created exclusively and never through a link, so two writers of the same target (two
// windows, two processes) never share or truncate each other's file. commit() flushes the
// bytes to the disk, renames the temporary file over the target and flushes the folder, so a
// power cut leaves either the old or the new file. Until then the target is untouched; an
// object destroyed without a commit removes its temporary file. Failures are thrown as
// std::filesystem::filesystem_error.
class AtomicFile {
  public:
    // Moves the finished temporary file over the target; tests put a failing one here.
    using Replace =
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

    // Creates the target's missing parent folders and the temporary file.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view bytes);
    // Flushes, closes and renames; `replace` (when given) does the rename instead.
    void commit(const Replace& replace = {});

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary_path() const { return temp_; }

  private:
    void flush_buffer();
    void close_file();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string buffer_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    bool committed_ = false;
};

// The whole content at once through AtomicFile.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace clearvane
