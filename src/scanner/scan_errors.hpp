#pragma once

#include <stdexcept>
#include <string>

namespace clearvane {

// Ends a scan when its cancellation flag is seen. Carries no message.
class ScanCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "ScanCancelled"; }
};

enum class ScanRootErrorKind { not_found, not_a_folder, refused };

// A refusal of the scan root. The kind tells the three refusal families apart.
class ScanRootError : public std::runtime_error {
  public:
    ScanRootError(ScanRootErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    ScanRootErrorKind kind() const { return kind_; }
    // "FileNotFoundError", "NotADirectoryError" or "PermissionError"-style names
    // are not used: the command line prints this kind name before the message.
    const char* kind_name() const;

  private:
    ScanRootErrorKind kind_;
};

}  // namespace clearvane
