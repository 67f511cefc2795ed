#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace clearvane {

// Runs the command-line scan of one folder; prints the JSON array on `out` and a
// count of folders it could not read on `err`. Returns 0; a refused or unreadable
// root, an output that could not be written or an unexpected error escapes as an
// exception. With `details` each candidate also says what it frees and when its project
// last changed.
int cli_scan_json(const std::string& path_text, std::ostream& out, std::ostream& err,
                  bool details = false);

// What `clearvane --help` prints.
const std::string& cli_help_text();

// Message text made safe for a terminal: control characters (and bytes that are
// not UTF-8) become "\xHH".
std::string escape_control_characters(const std::string& text);

using DesktopLauncher = std::function<int()>;

// The process entry: `args` excludes the program name. The desktop branch runs
// `desktop` (the window's event loop) and returns its status.
int clearvane_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const DesktopLauncher& desktop);

}  // namespace clearvane
