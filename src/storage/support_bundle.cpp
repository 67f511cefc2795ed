/*
 * Gathers troubleshooting data into one ZIP file. create_support_bundle leads: it settles the
 * output path, adds a readme and a JSON entry with system facts and the caller's snapshot, then
 * the ends of the settings and log files, then the newest cleanup manifests. ZipWriter collects
 * the entries in memory through libzip, and the finished bytes reach the disk in a single write at
 * the end. A missing file, or a manifest that cannot be read, becomes a short text entry instead
 * of stopping the export. Builds without CLEARVANE_HAVE_ZIP keep the helpers, but creating a
 * bundle throws.
 */
#include "storage/support_bundle.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <list>
#include <stdexcept>
#include <system_error>

#include "core/records.hpp"
#include "core/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"
#include "storage/activity_log.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

#ifdef CLEARVANE_HAVE_ZIP
#include <zip.h>
#endif

namespace clearvane {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

bool read_bytes(const fs::path& path, std::string& out) {
    return read_whole_file(path, out);
}

// A file that cannot be opened gives an empty text, which support_bundle_system_info treats as
// "not known".
std::string first_line_of_file(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return trim_space(line);
}

// Decided when the program is compiled, so it names the architecture the program was built for: a
// 32-bit x86 build on a 64-bit Linux machine still says "i686".
std::string machine_name() {
#if defined(__x86_64__) || defined(_M_X64)
    return is_windows() ? "AMD64" : "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return is_windows() ? "ARM64" : "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return is_windows() ? "x86" : "i686";
#else
    return "unknown";
#endif
}

// Built from compiler macros, so it describes the build and not what is installed on the user's
// machine. Parts whose macro is not defined are left out.
std::string runtime_version() {
    std::string text = "C++ " + std::to_string(__cplusplus);
#if defined(__VERSION__)
    text += ", compiler " + std::string(__VERSION__);
#endif
#if defined(__GLIBCXX__)
    text += ", libstdc++ " + std::to_string(__GLIBCXX__);
#endif
    return text;
}

#ifdef CLEARVANE_HAVE_ZIP
struct ManifestFile {
    fs::path path;
    std::string name;
    // Read once during the listing and used both for sorting and as the date of the ZIP entry.
    fs::file_time_type modified;
};

std::vector<ManifestFile> newest_manifest_files() {
    std::vector<ManifestFile> found;
    const fs::path folder = manifests_dir();
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = path_name_text(entry.path());
        if (!starts_with(name, "cleanup_")) continue;
        // Lower-cased first, so "cleanup_1.CSV" is taken as well.
        const std::string ext = ascii_lower(path_to_text(entry.path().extension()));
        if (ext != ".csv" && ext != ".json") continue;
        // With an error code, a file that vanishes between being listed and being examined is
        // skipped instead of ending the export with an exception.
        std::error_code ec;
        // A link is never followed: whatever it points at is not ours to ship. The platform's
        // own test, as the standard library sees no links or junctions on Windows.
        if (!entry.is_regular_file(ec) || is_symlink_or_junction(entry.path())) continue;
        const auto modified = entry.last_write_time(ec);
        if (ec) continue;
        found.push_back({entry.path(), name, modified});
    }
    std::sort(found.begin(), found.end(), [](const ManifestFile& a, const ManifestFile& b) {
        // Newest first. Equal times fall back to the name, which is unique within a folder, so the
        // cut below always picks the same files.
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.name > b.name;
    });
    // Must follow the sort: resizing drops the tail, which then holds the oldest files.
    if (found.size() > SUPPORT_BUNDLE_MANIFEST_FILE_LIMIT) {
        found.resize(SUPPORT_BUNDLE_MANIFEST_FILE_LIMIT);
    }
    return found;
}

// An archive built in memory; its bytes go to the disk through the one atomic writer, so a
// bundle is either whole at its place or not there. Entries' bytes must live until the
// archive is closed.
class ZipWriter {
  public:
    ZipWriter() {
        zip_error_t error;
        zip_error_init(&error);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (source_ != nullptr) {
            archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
            // On success the archive takes over one reference to the source. The extra one taken
            // here belongs to this class and keeps the source alive after zip_close, so that
            // close() can read the bytes back.
            if (archive_ != nullptr) zip_source_keep(source_);
        }
        // A constructor that throws gets no destructor call, so everything is released by hand
        // here. The message is copied before zip_error_fini, which may free the text it comes
        // from.
        if (archive_ == nullptr) {
            const std::string message = zip_error_strerror(&error);
            zip_error_fini(&error);
            if (source_ != nullptr) zip_source_free(source_);
            source_ = nullptr;
            throw std::runtime_error("Could not create the support bundle: " + message);
        }
        zip_error_fini(&error);
    }
    // archive_ is still set if close() was never called or failed; zip_discard then drops the
    // archive without writing it. The source goes last, by giving up the class's own reference.
    ~ZipWriter() {
        if (archive_ != nullptr) zip_discard(archive_);
        if (source_ != nullptr) zip_source_free(source_);
    }
    // A copy would release the same libzip handles a second time.
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const std::string& name, std::string content,
             std::optional<std::time_t> modified = std::nullopt) {
        // libzip gets a pointer to these bytes, not a copy, and reads them only in zip_close. A
        // std::list never moves its elements as it grows; a vector could move its strings and
        // leave the pointers dangling.
        const std::string& data = buffers_.emplace_back(std::move(content));
        zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
        if (source == nullptr) fail("Could not add " + name);
        const zip_int64_t index =
            zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add takes ownership of the source only when it succeeds, so after a failure
            // it has to be freed here.
            zip_source_free(source);
            fail("Could not add " + name);
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE, 0) != 0) {
            fail("Could not compress " + name);
        }
        // Entries made on the spot get the current time; manifests bring the time of their file.
        const std::time_t when =
            modified.value_or(std::chrono::system_clock::to_time_t(wall_clock_now()));
        if (zip_file_set_mtime(archive_, entry, when, 0) != 0) fail("Could not date " + name);
    }

    // Finishes the archive and gives its bytes.
    std::string close() {
        // When zip_close fails the archive stays open, so fail() can still ask it for the reason
        // and the destructor discards it.
        if (zip_close(archive_) != 0) fail("Could not write the support bundle");
        // zip_close has freed the archive, so the pointer must be cleared before anything can
        // throw, or the destructor would discard it again. The buffers may go only now, since
        // zip_close was still reading them.
        archive_ = nullptr;
        buffers_.clear();
        std::string bytes;
        if (zip_source_open(source_) != 0) source_failure();
        char chunk[65536];
        for (;;) {
            const zip_int64_t got = zip_source_read(source_, chunk, sizeof chunk);
            if (got < 0) {
                zip_source_close(source_);
                source_failure();
            }
            // Zero marks the end of the data and a negative count an error; a short read just
            // means another turn of the loop.
            if (got == 0) break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        zip_source_close(source_);
        return bytes;
    }

  private:
    // Needs an open archive, since the reason comes from archive_. Failures after the archive is
    // closed go through source_failure, which asks the source instead.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(archive_));
    }
    [[noreturn]] void source_failure() {
        throw std::runtime_error(std::string("Could not read the support bundle back: ") +
                                 zip_error_strerror(zip_source_error(source_)));
    }

    zip_source_t* source_ = nullptr;
    // Null once close() has succeeded; the destructor uses that to tell whether there is anything
    // to discard.
    zip_t* archive_ = nullptr;
    std::list<std::string> buffers_;
};
#endif

}  // namespace

ordered_json support_bundle_snapshot_json(const SupportBundleSnapshot& snapshot) {
    ordered_json risk_counts = ordered_json::object();
    risk_counts[risk_text(LOW_RISK)] = snapshot.low_risk_count;
    risk_counts[risk_text(REVIEW_RISK)] = snapshot.review_risk_count;
    risk_counts[risk_text(HIGH_RISK)] = snapshot.caution_count;
    ordered_json category_totals = ordered_json::object();
    for (const auto& [group, total] : snapshot.category_totals) {
        // Groups without a positive total are left out, while the three risk counts are written
        // even when they are zero.
        if (total > 0) category_totals[group] = total;
    }
    ordered_json out = ordered_json::object();
    out["scan_root"] = snapshot.scan_root;
    out["last_scan_root"] = snapshot.last_scan_root;
    out["scan_mode"] = snapshot.scan_mode;
    out["candidate_count"] = snapshot.candidate_count;
    out["selected_count"] = snapshot.selected_count;
    out["total_reclaimable_bytes"] = snapshot.total_reclaimable_bytes;
    out["selected_bytes"] = snapshot.selected_bytes;
    out["visible_count"] = snapshot.visible_count;
    out["risk_counts"] = risk_counts;
    out["category_totals"] = category_totals;
    out["custom_targets_enabled"] = snapshot.custom_targets_enabled;
    out["custom_target_count"] = snapshot.custom_target_count;
    out["exclusion_count"] = snapshot.exclusion_count;
    out["disabled_builtin_rule_count"] = snapshot.disabled_builtin_rule_count;
    return out;
}

ordered_json support_bundle_system_info() {
    // Windows is named directly; elsewhere the kernel's own name is read, with "Unknown" as the
    // last resort.
    std::string system = is_windows() ? "Windows" : first_line_of_file("/proc/sys/kernel/ostype");
    if (system.empty()) system = "Unknown";
    const std::string release = first_line_of_file("/proc/sys/kernel/osrelease");
    const std::string version = first_line_of_file("/proc/sys/kernel/version");
    std::string platform = system;
    // Empty parts are skipped so that no double spaces appear: system "Linux" with neither release
    // nor version on x86_64 gives "Linux x86_64".
    for (const std::string* part : {&release, &version}) {
        if (!part->empty()) platform += " " + *part;
    }
    platform += " " + machine_name();

    ordered_json info = ordered_json::object();
    info["app"] = APP_NAME;
    info["version"] = APP_VERSION;
    info["publisher"] = APP_PUBLISHER;
    info["created_at"] = utc_iso_timestamp(wall_clock_now());
    info["platform"] = platform;
    info["system"] = system;
    info["release"] = release;
    info["machine"] = machine_name();
    info["runtime_version"] = runtime_version();
    info["is_windows"] = is_windows();
    return info;
}

// This tells the user what is and is not in the ZIP, so it has to change together with the entries
// that create_support_bundle adds.
std::string support_bundle_readme_text() {
    const std::string title = "Clearvane Support Bundle";
    // The underline takes its length from the title, here 24 characters, and follows it if the
    // title changes.
    return title + "\n" + std::string(title.size(), '=') + "\n\n" +
           "This ZIP is created only after you choose Export Support Bundle. It is intended for "
           "troubleshooting.\n\n"
           "Included: app/system metadata, settings, recent Activity Log entries, recent crash log "
           "text if present, and recent cleanup manifests.\n"
           "Not included: source code, project file contents, .env files, .git folders, or files "
           "selected for cleanup.\n\n"
           "The bundle may include local file paths from your scan results and logs. Review it "
           "before sending if paths are sensitive.\n";
}

std::string default_support_bundle_name() {
    return "clearvane_support_bundle_" + local_file_stamp(wall_clock_now()) + ".zip";
}

fs::path support_bundle_output_path(const std::optional<fs::path>& output_path) {
    // An empty path counts the same as no path and leads to the default folder and name.
    fs::path path = output_path && !output_path->empty()
                        ? expand_user(*output_path)
                        : support_bundles_dir() / default_support_bundle_name();
    // An extension of another kind is replaced, not added to: "report.txt" becomes "report.zip".
    // "REPORT.ZIP" passes the test and keeps its spelling.
    if (ascii_lower(path_to_text(path.extension())) != ".zip") path.replace_extension(".zip");
    return path;
}

bool support_bundles_available() {
#ifdef CLEARVANE_HAVE_ZIP
    return true;
#else
    return false;
#endif
}

// Returns at most the last `max_chars` code points, counted as characters and not bytes. The whole
// file is read first. An unreadable file gives the same empty text as an empty one.
std::string read_tail_text(const fs::path& path, std::size_t max_chars) {
    std::string bytes;
    try {
        if (!read_bytes(path, bytes)) return "";
    } catch (...) {
        return "";
    }
    const std::string text = utf8_decode_replacing(bytes);
    // Walk back over whole code points; the decoded text is valid UTF-8.
    std::size_t start = text.size();
    std::size_t count = 0;
    while (start > 0 && count < max_chars) {
        // One step back, then on over continuation bytes (10xxxxxx) to the start of the character.
        // In "aé", three bytes long, a limit of 1 goes from 3 to 2, on to 1, and returns "é"
        // whole.
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        ++count;
    }
    return text.substr(start);
}

std::string read_tail_lines(const fs::path& path, std::size_t max_lines) {
    std::string bytes;
    try {
        if (!read_bytes(path, bytes)) return "";
    } catch (...) {
        return "";
    }
    const std::vector<std::string> lines = split_lines(utf8_decode_replacing(bytes));
    // The comparison guards the unsigned subtraction, which would wrap for a short file. Five
    // lines with a limit of three start at index 2; two lines start at 0.
    const std::size_t first = lines.size() > max_lines ? lines.size() - max_lines : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        out += lines[i];
        // Every line gets a newline, including the last, even if the file ended without one.
        out += '\n';
    }
    return out;
}

fs::path create_support_bundle(const std::optional<fs::path>& output_path,
                               const std::optional<SupportBundleSnapshot>& snapshot) {
#ifdef CLEARVANE_HAVE_ZIP
    const fs::path path = support_bundle_output_path(output_path);
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());

    ordered_json info = ordered_json::object();
    info["system"] = support_bundle_system_info();
    // Without a snapshot the key is still written, as an empty object, so readers of
    // support_info.json can rely on it.
    info["app_snapshot"] =
        snapshot ? support_bundle_snapshot_json(*snapshot) : ordered_json::object();

    // Nothing is written to the output path until the last step, so an exception from here on
    // leaves an existing file there as it was.
    ZipWriter zip;
    zip.add("README_SUPPORT_BUNDLE.txt", support_bundle_readme_text());
    zip.add("support_info.json", dump_json_pretty(info));

    std::error_code ec;
    const fs::path settings = settings_file_path();
    // With an error code, a failed check answers false, so a file that cannot be examined is
    // reported as missing instead of ending the export. The same holds for the two logs below.
    if (fs::exists(settings, ec)) {
        // Only the end of an overlong file is kept. A file that exists but cannot be read gives an
        // empty entry here, not the "missing" one.
        zip.add("settings/settings.json", read_tail_text(settings, SUPPORT_BUNDLE_SETTINGS_CHARS));
    } else {
        zip.add("settings/settings_missing.txt", "No settings file was present.\n");
    }
    const fs::path activity = activity_log_file();
    if (fs::exists(activity, ec)) {
        zip.add("logs/recent_activity_log.jsonl",
                read_tail_lines(activity, SUPPORT_BUNDLE_ACTIVITY_LOG_LINES));
    } else {
        zip.add("logs/activity_log_missing.txt", "No Activity Log file was present.\n");
    }
    const fs::path crash = crash_log_file();
    if (fs::exists(crash, ec)) {
        zip.add("logs/recent_crash_log.txt", read_tail_text(crash, SUPPORT_BUNDLE_CRASH_LOG_CHARS));
    } else {
        zip.add("logs/crash_log_missing.txt", "No crash log was present.\n");
    }

    const std::vector<ManifestFile> manifests = newest_manifest_files();
    for (const auto& manifest : manifests) {
        std::string bytes;
        bool ok = false;
        // An exception and a false result are treated alike: the manifest is replaced by an error
        // note and the loop goes on with the next one.
        try {
            ok = read_bytes(manifest.path, bytes);
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            zip.add("manifests/" + manifest.name + ".error.txt",
                    "Could not include this manifest.\n");
            continue;
        }
        // The file clock may count from another starting point than the system clock, so the time
        // is converted before it becomes a time_t.
        const auto modified = std::chrono::system_clock::to_time_t(
            std::chrono::file_clock::to_sys(manifest.modified));
        // Manifests go in byte for byte, without the decoding and trimming that the settings and
        // logs get.
        zip.add("manifests/" + manifest.name, std::move(bytes), modified);
    }
    if (manifests.empty()) {
        zip.add("manifests/no_recent_manifests.txt", "No cleanup manifests were present.\n");
    }
    // The archive is finished before write_file_atomic is entered, so a failure in close() never
    // touches the output path.
    write_file_atomic(path, zip.close());
    return path;
#else
    (void)output_path;
    (void)snapshot;
    throw std::runtime_error("Support bundles are not available in this build.");
#endif
}

}  // namespace clearvane
