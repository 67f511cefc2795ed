/*
 * Turns the command-line arguments into one of three actions: printing the help, scanning a folder
 * to JSON, or calling the desktop launcher. For a scan, cli_scan_json turns the text into a root
 * path, scans with every rule enabled and writes the array to `out`. It signals failure by
 * throwing; clearvane_main catches that, writes an escaped message to `err` and returns the exit
 * status. Keeping messages on `err` leaves `out` as pure JSON for a program that reads it.
 */
#include "app/cli.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <ostream>
#include <stdexcept>

#include "core/item_json.hpp"
#include "core/rules.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"
#include "scanner/scan_errors.hpp"
#include "scanner/walk.hpp"

namespace clearvane {

namespace fs = std::filesystem;

// Error messages can carry folder names, and a raw control character in one could steer the
// terminal. An escape character (0x1B) comes out as the four characters \x1b, while other valid
// UTF-8 passes unchanged. Backslashes are not doubled, so the result cannot be turned back
// reliably.
std::string escape_control_characters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned value) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", value & 0xFFu);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        // A length of 0 means no valid character starts here. Just that one byte is then escaped,
        // and decoding tries again at the next, so the loop always moves on.
        const std::size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            hex(static_cast<unsigned char>(
                text[i]));  // not UTF-8: a terminal could take it as a control
            ++i;
        } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
            // Writes the code point, not its bytes: the two bytes C2 9B become the single \x9b.
            hex(static_cast<unsigned>(cp));
            i += len;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

namespace {

// CLEARVANE_SCAN_THREADS=N (1 to 8) fixes the scan's thread count, for benchmarks
// and for users who want the scan to stay on one core; anything else is ignored.
unsigned scan_threads_from_environment() {
    const char* value = std::getenv("CLEARVANE_SCAN_THREADS");
    // The second character is looked at only when the first is a digit from 1 to 8, so an empty
    // value is never read past its end. "4" gives 4, while "12" and "0" give 0, which stands for
    // no fixed count.
    if (value == nullptr || value[0] < '1' || value[0] > '8' || value[1] != '\0') return 0;
    return static_cast<unsigned>(value[0] - '0');
}

}  // namespace

const std::string& cli_help_text() {
    static const std::string text =
        "Usage: clearvane [--scan-json [--details] <folder>]\n"
        "\n"
        "Without arguments, opens the Clearvane window.\n"
        "\n"
        "  --scan-json <folder>\n"
        "      Scan the folder without a window (only reading) and print every cleanup\n"
        "      candidate as a JSON array, largest first.\n"
        "  --scan-json --details <folder>\n"
        "      The same; every candidate also carries \"frees_bytes\" (the bytes moving it\n"
        "      alone would give back on its drive: space on disk, each file once, without\n"
        "      files that keep a hard link outside it), \"shared_files\" (its files with\n"
        "      hard links outside it) and \"project_last_change\" (seconds since the epoch\n"
        "      of the newest change to its project's folders, marker and lock files; 0 when\n"
        "      unknown).\n"
        "  --help\n"
        "      Print this help.\n"
        "\n"
        "Exit status: 0 when done; 1 when the folder cannot be scanned or the output\n"
        "cannot be written; 2 for wrong arguments to --scan-json.\n"
        "CLEARVANE_SCAN_THREADS=N (1 to 8) fixes the number of scanning threads.\n";
    return text;
}

int cli_scan_json(const std::string& path_text, std::ostream& out, std::ostream& err,
                  bool details) {
    const fs::path root = normalize_root_path(expand_user(path_from_text(path_text)));
    const auto keys = all_rule_keys();
    const std::set<std::string> enabled(keys.begin(), keys.end());
    // The scan takes a cancel flag, but nothing here ever sets it.
    std::atomic<bool> never_cancelled{false};
    ScanStats stats;
    ScanOptions options;
    options.stats = &stats;
    options.threads = scan_threads_from_environment();
    // The default output has no use for them: the scan then spares the extra status reads.
    options.space_and_activity = details;
    const auto items = scan_for_cleanup_items(root, enabled, never_cancelled, nullptr, options);
    // Checked before anything is written, so an unreadable root ends in an error and not in an
    // empty array that looks like a finished scan.
    if (stats.root_unreadable) {
        throw ScanRootError(ScanRootErrorKind::refused,
                            "Path is not readable: " + path_to_text(root));
    }
    // Streams do not say why a write failed, so errno is cleared first and a value found
    // afterwards can be reported as the cause.
    errno = 0;
    out << items_to_json(items, details) << '\n';
    // Without the flush, a full disk could go unnoticed until after success was returned.
    out.flush();
    if (!out) {
        const int code = errno;
        throw std::runtime_error(std::string("could not write the results to standard output") +
                                 (code != 0 ? std::string(": ") + std::strerror(code) : ""));
    }
    // Unreadable folders below the root only cause a notice; the status stays 0 and the results
    // already printed stand.
    if (stats.unreadable_folders > 0) {
        err << "clearvane: " << stats.unreadable_folders << " folders could not be read\n";
        err.flush();
    }
    return 0;
}

int clearvane_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const DesktopLauncher& desktop) {
    // Counts only as the sole argument; with anything after it, control falls through to the
    // desktop launcher.
    if (args.size() == 1 && args[0] == "--help") {
        out << cli_help_text();
        out.flush();
        return out ? 0 : 1;
    }
    if (!args.empty() && args[0] == "--scan-json") {
        // "--scan-json --details" alone scans a folder of that name, as before the option.
        const bool details = args.size() == 3 && args[1] == "--details";
        // Three arguments are accepted only with --details in the middle, so the folder is always
        // the last one.
        if (args.size() != 2 && !details) {
            err << "Usage: clearvane --scan-json <folder>\n";
            return 2;
        }
        try {
            return cli_scan_json(args.back(), out, err, details);
        } catch (const ScanRootError& e) {
            // Handled apart from other exceptions so that the kind of root error appears in the
            // message.
            err << "clearvane: " << e.kind_name() << ": " << escape_control_characters(e.what())
                << '\n';
        } catch (const std::exception& e) {
            err << "clearvane: error: " << escape_control_characters(e.what()) << '\n';
        } catch (...) {
            err << "clearvane: error: unexpected failure\n";
        }
        err.flush();
        return 1;
    }
    // Any other arguments also end up here; with an empty launcher nothing is opened and the
    // status is 0.
    return desktop ? desktop() : 0;
}

}  // namespace clearvane
