#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace clearvane::testing {

// A fresh folder under the system temp folder, removed (with everything in it,
// permissions restored first) when the object goes away.
class TempTree {
  public:
    // Where the folder lives: in memory when the system offers it (cheap to build and
    // remove), or on the disk of the system temp folder, whose file system gives folders
    // blocks of their own.
    enum class Backing { memory, disk };

    explicit TempTree(Backing backing = Backing::memory);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(const std::string& relative) const;

    // Creates parent folders as needed. Returns the full path.
    std::filesystem::path dir(const std::string& relative) const;
    std::filesystem::path file(const std::string& relative, std::uint64_t size = 0) const;
    std::filesystem::path file_with(const std::string& relative, const std::string& content) const;
    std::filesystem::path symlink(const std::string& target, const std::string& relative) const;

  private:
    std::filesystem::path root_;
};

// Reads a whole file as bytes.
std::string read_file_bytes(const std::filesystem::path& path);

// The names in a folder, sorted (to show, for one, that no temporary file stayed behind).
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace clearvane::testing
