#pragma once

#include <filesystem>
#include <string>

namespace clearvane::testing {

// True when the test runs under Wine rather than on Windows itself.
bool running_under_wine();

// A symbolic link at `link` pointing to `target`, removed again when the object goes
// away (declare it after the TempTree that holds it: the standard library's remove_all
// under mingw never returns on Wine for a folder holding such a link). Under Wine it
// is a host symbolic link, as Wine cannot create Windows links itself; on Windows a
// symbolic link made with CreateSymbolicLinkW.
class HostSymlink {
  public:
    HostSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
    ~HostSymlink();
    HostSymlink(const HostSymlink&) = delete;
    HostSymlink& operator=(const HostSymlink&) = delete;

    bool ok() const { return ok_; }

  private:
    std::filesystem::path link_;
    std::string unix_link_;
    bool directory_ = false;
    bool ok_ = false;
};

// Maps a drive letter to a folder for the lifetime of the object: under Wine a
// symbolic link in the prefix's dosdevices folder, on Windows a DOS device (subst).
class DriveMapping {
  public:
    DriveMapping(wchar_t letter, const std::filesystem::path& folder);
    ~DriveMapping();
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

    bool ok() const { return ok_; }
    // "Q:\\" for letter Q.
    std::filesystem::path root() const;

  private:
    wchar_t letter_;
    bool ok_ = false;
    std::string unix_link_;
};

}  // namespace clearvane::testing
