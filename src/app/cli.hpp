#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace clearvane {

// Runs the command-line scan of one folder; prints the JSON array on `out`.
// Returns 0; a refused root or an unexpected error escapes as an exception.
int cli_scan_json(const std::string& path_text, std::ostream& out);

using DesktopLauncher = std::function<int()>;

// The process entry: `args` excludes the program name. The desktop branch runs
// `desktop` (the window's event loop) and returns its status.
int clearvane_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const DesktopLauncher& desktop);

}  // namespace clearvane
