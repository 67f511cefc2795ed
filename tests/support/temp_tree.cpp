/*
 * Gives tests a scratch folder and environment changes that are undone when their guard objects
 * end. The folder-building methods turn a relative text path into a full one through path(),
 * create the parents, and return the full path. TempTree keeps no list of what it made: its
 * destructor removes whatever lies below root_.
 */
#include "support/temp_tree.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/os.hpp"
#include "platform/path_text.hpp"

namespace clearvane::testing {

namespace fs = std::filesystem;

TempTree::TempTree(Backing backing) {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // Memory-backed when the system has it: fixture trees of thousands of folders
    // are then cheap to build and remove.
    std::error_code shm_ec;
    const fs::path base = backing == Backing::memory && fs::is_directory("/dev/shm", shm_ec)
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    // create_directory returns false for a name that is already taken, so test programs running
    // side by side do not share a folder; each attempt draws a new number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("clearvane-test-" + std::to_string(gen()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            // Links in the temp path are resolved here, so paths built from root_ compare equal to
            // resolved ones.
            root_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempTree::~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    if (!ec) return;
    // Some fixture folder was made unreadable: restore permissions and try again.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code, because an error in ec would end the loop. Links are passed over
        // since permissions() follows them and would change a target outside the tree. The folder
        // gets its rights before increment() tries to descend into it.
        std::error_code ignore;
        if (it->is_directory(ignore) && !it->is_symlink(ignore)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignore);
        }
    }
    // The walk yields what lies below root_, not root_ itself.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

// The argument must not be absolute, or the / operator would drop root_. Nothing is created on
// disk.
fs::path TempTree::path(const std::string& relative) const {
    // "a/b" is written with the system's own separator, as the program writes paths.
    return relative.empty() ? root_ : (root_ / path_from_text(relative)).make_preferred();
}

fs::path TempTree::dir(const std::string& relative) const {
    fs::path p = path(relative);
    fs::create_directories(p);
    return p;
}

fs::path TempTree::file(const std::string& relative, std::uint64_t size) const {
    return file_with(relative, std::string(size, 'x'));
}

fs::path TempTree::file_with(const std::string& relative, const std::string& content) const {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    // Binary mode keeps "\n" as one byte on Windows, so sizes and contents match what the test
    // passed.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
}

fs::path TempTree::symlink(const std::string& target, const std::string& relative) const {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    fs::create_symlink(path_from_text(target), p);
    return p;
}

std::string read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(path_name_text(entry.path()));
    }
    // A directory iterator promises no order, so sorting is what lets tests compare the list.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before the change. Guards for the same name must end in reverse
    // order, or an outer value is lost.
    if (auto old = get_env(name_)) {
        had_ = true;
        old_ = *old;
    }
#ifdef _WIN32
    _putenv_s(name_.c_str(), value.c_str());
#else
    ::setenv(name_.c_str(), value.c_str(), 1);
#endif
}

ScopedEnv::~ScopedEnv() {
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(name_.c_str(), had_ ? old_.c_str() : "");
#else
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
#endif
}

}  // namespace clearvane::testing
