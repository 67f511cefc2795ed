#include "app/cli.hpp"

#include <atomic>
#include <exception>
#include <ostream>

#include "core/item_json.hpp"
#include "core/rules.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/scan_errors.hpp"
#include "scanner/walk.hpp"

namespace clearvane {

namespace fs = std::filesystem;

int cli_scan_json(const std::string& path_text, std::ostream& out) {
    const fs::path root = normalize_root_path(expand_user(path_from_text(path_text)));
    const auto keys = all_rule_keys();
    const std::set<std::string> enabled(keys.begin(), keys.end());
    std::atomic<bool> never_cancelled{false};
    const auto items = scan_for_cleanup_items(root, enabled, never_cancelled);
    out << items_to_json(items) << '\n';
    out.flush();
    return 0;
}

int clearvane_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const DesktopLauncher& desktop) {
    if (!args.empty() && args[0] == "--scan-json") {
        if (args.size() != 2) {
            err << "Usage: clearvane --scan-json <folder>\n";
            return 2;
        }
        try {
            return cli_scan_json(args[1], out);
        } catch (const ScanRootError& e) {
            err << "clearvane: " << e.kind_name() << ": " << e.what() << '\n';
        } catch (const std::exception& e) {
            err << "clearvane: error: " << e.what() << '\n';
        } catch (...) {
            err << "clearvane: error: unexpected failure\n";
        }
        return 1;
    }
    return desktop ? desktop() : 0;
}

}  // namespace clearvane
