// Times putting a large cleanup run back from the freedesktop Trash: N moved folders
// (3,000 by default) are placed in a Trash of a scratch data folder the way a Trash move
// leaves them (files/ plus info/*.trashinfo), a cleanup manifest is written for them, and
// the restore engine then reads the run, looks every item up (what the restore window shows)
// and puts every item back, writing the restore manifests and the activity-log events.
//   restore_bench [items] [--keep]
// Every item must be back at its original path and the Trash empty afterwards; otherwise
// the run fails. The scratch folder is removed unless --keep is given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cleanup/manifest.hpp"
#include "core/records.hpp"
#include "platform/path_text.hpp"
#include "restore/restore.hpp"
#include "storage/timestamps.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 3000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep") {
            keep = true;
        } else {
            count = static_cast<std::size_t>(std::stoul(arg));
        }
    }

    char pattern[] = "/tmp/clearvane-restore-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path scratch = pattern;
    const fs::path home = scratch / "home";
    const fs::path data = scratch / "data";
    const fs::path ws = scratch / "ws";
    const fs::path files = data / "Trash" / "files";
    const fs::path info = data / "Trash" / "info";
    fs::create_directories(home);
    fs::create_directories(files);
    fs::create_directories(info);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    // The run's folders, moved into the Trash under the names a Trash gives repeated names.
    const auto moved_at = std::chrono::system_clock::now();
    const std::string deletion_date = clearvane::local_iso_timestamp(moved_at);
    std::vector<clearvane::CleanupResult> results;
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path project = ws / ("project-" + std::to_string(i));
        const fs::path target = project / "node_modules";
        fs::create_directories(target / "pkg");
        write_text(project / "package.json", "{}");
        write_text(target / "pkg" / "index.js", "module.exports = " + std::to_string(i) + ";\n");
        const std::string stored_name =
            i == 0 ? "node_modules" : "node_modules." + std::to_string(i);
        fs::rename(target, files / stored_name);
        write_text(
            info / (stored_name + ".trashinfo"),
            "[Trash Info]\nPath=" + target.string() + "\nDeletionDate=" + deletion_date + "\n");
        clearvane::CleanupResult result;
        result.item.path = target.string();
        result.item.name = "node_modules";
        result.item.item_type = clearvane::ItemKind::folder;
        result.item.size_bytes = 24;
        result.item.file_count = 1;
        result.ok = true;
        result.status = clearvane::CleanupStatus::moved;
        result.cleanup_mode = clearvane::CleanupMode::detailed;
        result.trash_location = (files / stored_name).string();
        results.push_back(std::move(result));
    }
    const fs::path manifests = scratch / "manifests";
    const fs::path manifest = clearvane::write_cleanup_manifest_in(manifests, results, ws).json;

    auto start = Clock::now();
    const clearvane::CleanupRunInfo run = clearvane::load_cleanup_run(manifest);
    const double read_s = seconds_since(start);

    start = Clock::now();
    std::vector<std::string> approved;
    {
        clearvane::FreedesktopTrash trash;
        for (const auto& candidate : clearvane::plan_restore(run, trash)) {
            if (candidate.restorable()) approved.push_back(candidate.path);
        }
    }
    const double plan_s = seconds_since(start);

    start = Clock::now();
    clearvane::FreedesktopTrash trash;
    const std::vector<clearvane::RestoreResult> restored =
        clearvane::restore_items(run, approved, trash);
    const double restore_s = seconds_since(start);

    start = Clock::now();
    const clearvane::RestoreFinishSummary summary = clearvane::finish_restore_results(
        run, restored, {}, [&](const clearvane::CleanupRunInfo& r, const auto& rs) {
            return clearvane::write_restore_manifest_in(manifests, r, rs);
        });
    const double record_s = seconds_since(start);

    std::size_t back = 0;
    for (const auto& result : results) back += fs::is_directory(result.item.path) ? 1 : 0;
    const bool trash_empty = fs::is_empty(files) && fs::is_empty(info);
    const bool ok = approved.size() == count && summary.counts.restored == count && back == count &&
                    trash_empty && !summary.manifest_json.empty();

    std::printf("items                         %zu\n", count);
    std::printf("read the run's manifest       %8.3f s\n", read_s);
    std::printf("look every item up (window)   %8.3f s\n", plan_s);
    std::printf("put every item back           %8.3f s  (%.0f items/s)\n", restore_s,
                static_cast<double>(count) / restore_s);
    std::printf("manifests and events          %8.3f s\n", record_s);
    std::printf("total                         %8.3f s\n", read_s + plan_s + restore_s + record_s);
    std::printf("check: %zu restorable, %llu restored, %zu back in place, Trash %s: %s\n",
                approved.size(), static_cast<unsigned long long>(summary.counts.restored), back,
                trash_empty ? "empty" : "NOT empty", ok ? "ok" : "FAILED");

    if (!keep) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    } else {
        std::printf("kept %s\n", scratch.c_str());
    }
    return ok ? 0 : 1;
}
