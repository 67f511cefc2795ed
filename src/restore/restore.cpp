/*
 * Takes the JSON manifest of a cleanup run and brings its moved items back from the Trash or
 * Recycle Bin. Loading a run reads its records and notes and bounds it by the next older run.
 * Planning matches each record to a bin entry and gives it a state; restoring works that state out
 * afresh, moves what is still restorable and checks the result. Finishing writes a restore
 * manifest, logs events and builds the texts for the user. A RecycleLocation does the platform's
 * part and keeps its listing between calls, so restore_items refreshes it before acting.
 */
#include "restore/restore.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "cleanup/manifest.hpp"
#include "core/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/recycle_bin_items.hpp"
#include "platform/rename_back.hpp"
#include "platform/sha256.hpp"
#include "storage/activity_log.hpp"
#include "storage/app_info.hpp"
#include "storage/data_dirs.hpp"
#include "storage/json_files.hpp"
#include "storage/timestamps.hpp"

namespace clearvane {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

constexpr std::size_t WARNING_LIST_LIMIT = 12;

// A missing key, a value of another type and an empty string all come back as "", so callers need
// to test emptiness alone.
std::string text_of(const ojson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

std::uint64_t count_of(const ojson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and a count above the signed range would turn negative and be clamped to 0 below. A stored
    // -5 gives 0, as does a fraction such as 2.5.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer())
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, it->get<std::int64_t>()));
    return 0;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The form in which original paths are compared: absolute, "." and ".." removed,
// no trailing separator; without regard to case on Windows.
std::string path_key(const fs::path& path) {
    fs::path clean = fs::absolute(path).lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last name: "/data/pics/" is cut to
    // "/data/pics" so both spellings give one key. The root "/" has an empty name too, but no
    // relative part, and stays whole.
    if (clean.filename().empty() && clean.has_relative_path()) clean = clean.parent_path();
    std::string text = path_to_text(clean);
    return is_windows() ? ascii_lower(text) : text;
}

// The run's manifest without the notes file or the previous run.
CleanupRunInfo read_run(const fs::path& manifest_json) {
    const ojson document = read_json_file(manifest_json);
    const auto records = document.find("moved_items");
    // A non-empty run_id and a moved_items array are the least a manifest must have. The throw
    // makes read_runs pass over other JSON files, while load_cleanup_run lets it reach its caller.
    if (text_of(document, "run_id").empty() || records == document.end() || !records->is_array()) {
        throw std::runtime_error("Not a Clearvane cleanup manifest: " +
                                 path_to_text(manifest_json));
    }
    CleanupRunInfo run;
    run.manifest_json = manifest_json;
    run.run_id = text_of(document, "run_id");
    run.timestamp = text_of(document, "timestamp");
    run.finished_at = parse_utc_timestamp(run.timestamp);
    std::error_code ec;
    // On failure this overload yields the smallest file time, so the run ranks as older in
    // newer_run and loading goes on.
    run.written = fs::last_write_time(manifest_json, ec);
    run.scan_root = text_of(document, "scan_root");
    // The counts are taken as the document states them, so moved_count can differ from the number
    // of records kept below.
    run.moved_count = count_of(document, "moved_count");
    run.skipped_count = count_of(document, "skipped_count");
    run.blocked_count = count_of(document, "blocked_count");
    run.failed_count = count_of(document, "failed_count");
    for (const auto& record : *records) {
        if (!record.is_object() || text_of(record, "path").empty()) continue;
        run.bytes_moved += count_of(record, "size_bytes");
        run.moved_records.push_back(record);
    }
    return run;
}

// Fills trash_locations from the notes file beside the manifest. Each early return leaves the map
// as it was, and restore_candidate_for then picks entries by deletion time instead of by exact
// location.
void read_restore_notes(CleanupRunInfo& run) {
    const fs::path notes =
        run.manifest_json.parent_path() / path_from_text(restore_notes_file_name(run.run_id));
    const ojson document = read_json_file(notes);
    if (text_of(document, "run_id") != run.run_id) return;
    const auto entries = document.find("entries");
    if (entries == document.end() || !entries->is_array()) return;
    for (const auto& entry : *entries) {
        if (!entry.is_object()) continue;
        const std::string path = text_of(entry, "path");
        const std::string location = text_of(entry, "trash_location");
        // The key is the path text exactly as written, and the later lookup uses the manifest's
        // text the same way, so the two must match character for character. If a path occurs
        // twice, the later location wins.
        if (!path.empty() && !location.empty()) run.trash_locations[path] = location;
    }
}

// The prefix also keeps the restore_*.json files of write_restore_manifest_in from being read as
// cleanup runs.
bool is_cleanup_manifest_name(const std::string& name) {
    return starts_with(name, "cleanup_") && ends_with(name, ".json");
}

// Runs newest first: by finishing time, then by run id.
bool newer_run(const CleanupRunInfo& a, const CleanupRunInfo& b) {
    // A run without a known finishing time counts as time 0 and so sorts after runs with ordinary
    // times.
    const std::int64_t ta = a.finished_at.value_or(0);
    const std::int64_t tb = b.finished_at.value_or(0);
    if (ta != tb) return ta > tb;
    // Finishing times are whole seconds, so equal ones fall back on the file's write time and only
    // then on the id.
    if (a.written != b.written) return a.written > b.written;
    return a.run_id > b.run_id;
}

// Reads the manifests of one folder without their notes. With the error_code forms of the
// iterator, a missing folder gives an empty list, and a failure midway ends the loop with the runs
// read so far.
std::vector<CleanupRunInfo> read_runs(const fs::path& folder) {
    std::vector<CleanupRunInfo> runs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_cleanup_manifest_name(path_name_text(it->path()))) continue;
        const auto status = safe_lstat(it->path());
        if (!status || status->type != EntryType::regular) continue;
        try {
            runs.push_back(read_run(it->path()));
        } catch (const std::exception&) {
            // Not a manifest of ours: it is not offered.
        }
    }
    std::sort(runs.begin(), runs.end(), newer_run);
    // After sorting, the neighbour at i + 1 is the next older run, whatever folder it scanned, and
    // its finishing time becomes the lower bound for this one. The oldest run gets no bound.
    // Comparing i + 1 with size() avoids wrapping below zero when the list is empty.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) runs[i].not_before = runs[i + 1].finished_at;
    return runs;
}

// Picks the latest deletion between the previous run's end and this run's end plus the slack. A
// bound the run lacks leaves that side open, and entries without a time are passed over. The
// result points into entries, so that vector must outlive it; null means that no entry fits.
const TrashEntry* newest_entry_in_window(const CleanupRunInfo& run,
                                         const std::vector<TrashEntry>& entries) {
    const TrashEntry* best = nullptr;
    for (const auto& entry : entries) {
        if (!entry.deleted_at) continue;
        // The bound is inclusive: with not_before at 1000, a deletion at 999 is dropped and one at
        // 1000 stays.
        if (run.not_before && *entry.deleted_at < *run.not_before) continue;
        if (run.finished_at &&
            *entry.deleted_at > *run.finished_at + RESTORE_WINDOW_SLACK_SECONDS) {
            continue;
        }
        // Among equal deletion times the greater stored path wins, so the choice does not depend
        // on the order of listing.
        if (best == nullptr || *entry.deleted_at > *best->deleted_at ||
            (*entry.deleted_at == *best->deleted_at && entry.stored > best->stored)) {
            best = &entry;
        }
    }
    return best;
}

// Looks at whole path steps, so "/data/../etc" is caught while a file called "a..b" is not. The
// path has to be tested as written, because path_key would fold the steps away.
bool has_dot_steps(const fs::path& path) {
    for (const auto& part : path) {
        if (part == "." || part == "..") return true;
    }
    return false;
}

// Why an original path may not go back, or "" when it may: only a place strictly inside the
// run's scanned folder, both written as plain absolute paths.
std::string restore_place_problem(const std::string& original_text,
                                  const std::string& scan_root_text) {
    if (scan_root_text.empty()) {
        return "The cleanup run does not name the folder it scanned; Clearvane restores only "
               "into the scanned folder.";
    }
    const fs::path original = path_from_text(original_text);
    const fs::path root = path_from_text(scan_root_text);
    if (!original.is_absolute() || has_dot_steps(original)) {
        return "The original path is not a plain absolute path (it has \".\" or \"..\" "
               "steps); Clearvane restores only into the scanned folder.";
    }
    if (!root.is_absolute() || has_dot_steps(root)) {
        return "The scanned folder of this run is not a plain absolute path; Clearvane restores "
               "nothing for it.";
    }
    std::string prefix = path_key(root);
    const char separator = is_windows() ? '\\' : '/';
    // Ending the prefix in a separator makes the match stop at a folder boundary: "/data/pics"
    // becomes "/data/pics/", which "/data/pics2/a.jpg" does not start with. A root such as "/"
    // already ends in one.
    if (prefix.empty() || prefix.back() != separator) prefix += separator;
    const std::string key = path_key(original);
    // A key no longer than the prefix cannot name anything inside the root, which also rules out
    // the root itself.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
        return "The original path lies outside the folder this run scanned (" + scan_root_text +
               "); Clearvane restores only inside it.";
    }
    return "";
}

// Why the scanned folder cannot take anything back now, or "".
std::string scan_root_problem(const fs::path& root) {
    const auto status = safe_lstat(root);
    if (!status) return "The scanned folder " + path_to_text(root) + " no longer exists.";
    if (is_symlink_or_junction(root)) {
        return "The scanned folder " + path_to_text(root) +
               " is now a link; Clearvane restores nothing through it.";
    }
    if (status->type != EntryType::directory) {
        return "The scanned folder " + path_to_text(root) + " is no longer a folder.";
    }
    return "";
}

// Why the entry is not what the run moved (a link, or a file where a folder went), or "".
std::string entry_kind_problem(const TrashEntry& entry, bool expect_folder,
                               const std::string& where) {
    const auto status = safe_lstat(entry.stored);
    if (!status) return "The " + where + " entry can no longer be read.";
    const std::string moved = expect_folder ? "folder" : "file";
    if (is_symlink_or_junction(entry.stored)) {
        return "The " + where + " entry is now a link, not the " + moved + " that was moved.";
    }
    const bool folder = status->type == EntryType::directory;
    const bool file = status->type == EntryType::regular;
    // A special file is neither folder nor regular file, so it fails whichever was expected.
    if (expect_folder ? !folder : !file) {
        return "The " + where + " entry is now " +
               (folder ? "a folder"
                : file ? "a file"
                       : "a special file") +
               ", but a " + moved + " was moved.";
    }
    return "";
}

// The manifest's "item_type": true for "Folder", false for "File", none when unknown.
std::optional<bool> recorded_as_folder(const ojson& record) {
    const std::string type = ascii_lower(text_of(record, "item_type"));
    if (type == "folder") return true;
    if (type == "file") return false;
    return std::nullopt;
}

std::string result_action(RestoreStatus status) {
    switch (status) {
        case RestoreStatus::restored:
            return RESTORE_ACTION_RESTORED;
        case RestoreStatus::skipped:
            return RESTORE_ACTION_SKIPPED;
        case RestoreStatus::failed:
            break;
    }
    return RESTORE_ACTION_FAILED;
}

// Joins a local time stamp with the first 8 hexadecimal digits of a hash over the run id, the
// result paths and the time with its fraction, so restores within the same second tend to get
// different file names.
std::string restore_id(const CleanupRunInfo& run, const std::vector<RestoreResult>& results,
                       std::chrono::system_clock::time_point now) {
    std::string seed = run.run_id;
    for (const auto& result : results) seed += "|" + result.candidate.path;
    seed += std::to_string(std::chrono::duration<double>(now.time_since_epoch()).count());
    return local_file_stamp(now) + "_" + sha256_hex(seed).substr(0, 8);
}

const std::vector<CsvColumn>& RESTORE_CSV_COLUMNS() {
    static const std::vector<CsvColumn> columns = {
        {"status", "status"},
        {"ok", "ok"},
        {"note", "note"},
        {"state_before", "state_before"},
        {"category", "category"},
        {"type", "item_type"},
        {"size_bytes", "size_bytes"},
        {"size", "size"},
        {"file_count", "file_count"},
        {"path", "path"},
        {"trash_entry", "trash_entry"},
    };
    return columns;
}

}  // namespace

// The enumerator's number is the index, so the texts must keep the order in which RestoreStatus
// declares its values. The array is static, so the returned reference stays valid.
const std::string& restore_status_text(RestoreStatus status) {
    static const std::string TEXTS[] = {"restored", "skipped", "failed"};
    return TEXTS[static_cast<std::size_t>(status)];
}

const std::string& restore_state_text(RestoreState state) {
    switch (state) {
        case RestoreState::in_trash:
            return RESTORE_STATE_IN_TRASH;
        case RestoreState::restored:
            return RESTORE_STATE_RESTORED;
        case RestoreState::blocked:
            return RESTORE_STATE_BLOCKED;
        case RestoreState::not_in_trash:
            break;
    }
    return RESTORE_STATE_NOT_IN_TRASH;
}

CleanupRunInfo load_cleanup_run(const fs::path& manifest_json) {
    CleanupRunInfo run = read_run(manifest_json);
    read_restore_notes(run);
    // The previous run of the same folder bounds how old this run's moves can be.
    for (const auto& other : read_runs(manifest_json.parent_path())) {
        // read_runs sorts newest first, so the first run that is older and has another id is the
        // nearest predecessor; the break keeps a still older one from widening the window.
        if (other.run_id == run.run_id || !newer_run(run, other)) continue;
        run.not_before = other.finished_at;
        break;
    }
    return run;
}

std::vector<CleanupRunInfo> list_cleanup_runs(const fs::path& folder) {
    std::vector<CleanupRunInfo> runs = read_runs(folder);
    for (auto& run : runs) read_restore_notes(run);
    return runs;
}

std::string cleanup_run_label(const CleanupRunInfo& run) {
    std::string when = run.timestamp;
    if (run.finished_at) {
        when = local_iso_timestamp(
            std::chrono::system_clock::time_point(std::chrono::seconds(*run.finished_at)));
        std::replace(when.begin(), when.end(), 'T', ' ');
    }
    return when + " — moved " + format_count(run.moved_count) + " item(s), " +
           format_bytes_unsigned(run.bytes_moved);
}

// Collects the entries from each Trash folder given for the path. A folder is read once and
// indexed by path_key of the original path, so later lookups need a map search and not another
// directory scan.
std::vector<TrashEntry> FreedesktopTrash::entries_for(const fs::path& original) {
    const std::string key = path_key(original);
    std::vector<TrashEntry> found;
    for (const auto& folder : trash_folders_for(original)) {
        const std::string folder_key = path_to_text(folder.dir);
        auto it = cache_.find(folder_key);
        if (it == cache_.end()) {
            TrashEntryIndex index;
            for (auto& entry : entries_in_trash_folder(folder)) {
                // path_key reads entry.original before push_back moves the entry into the list.
                index[path_key(entry.original)].push_back(std::move(entry));
            }
            it = cache_.emplace(folder_key, std::move(index)).first;
        }
        if (auto same = it->second.find(key); same != it->second.end()) {
            found.insert(found.end(), same->second.begin(), same->second.end());
        }
    }
    return found;
}

// Renames the stored item back, then drops it from the cache, then deletes its information file.
// That file must stay while the rename can still fail, since it records where the item came from.
std::pair<bool, std::string> FreedesktopTrash::put_back(const TrashEntry& entry,
                                                        const fs::path& original,
                                                        const fs::path& scan_root,
                                                        std::optional<bool> expect_folder) {
    const RenameBackOutcome moved = rename_back_no_replace(entry.stored, original, scan_root,
                                                           !scan_root.empty(), expect_folder);
    if (!moved.ok) return {false, moved.note};
    // The entry is out of the Trash now; every other entry is as it was read.
    for (auto& [folder, index] : cache_) {
        auto same = index.find(path_key(entry.original));
        if (same == index.end()) continue;
        auto& list = same->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const TrashEntry& e) { return e.stored == entry.stored; }),
                   list.end());
    }
    std::error_code ec;
    fs::remove(entry.info, ec);
    // The item is back by now, so a leftover information file is only told in the note and does
    // not turn success into failure. A file that is already gone sets no error.
    if (ec) {
        return {true, "Restored from the Trash; its Trash information file could not be removed (" +
                          ec.message() + ")."};
    }
    return {true, "Restored from the Trash."};
}

// Lists the whole bin on the first call and answers from the map until listed_ is reset; the clear
// drops what an earlier listing left.
std::vector<TrashEntry> WindowsRecycleBin::entries_for(const fs::path& original) {
    if (!listed_) {
        entries_.clear();
        for (auto& item : list_recycle_bin_items().items) {
            TrashEntry entry;
            entry.original = item.original;
            entry.deleted_at = item.deleted_at;
            if (item.deleted_at) {
                entry.deletion_date = utc_iso_timestamp(
                    std::chrono::system_clock::time_point(std::chrono::seconds(*item.deleted_at)));
            }
            entry.shell_id = item.id;
            // The parsing name of a Recycle Bin entry is its "$R..." file when it has one.
            const fs::path stored = path_from_text(item.id);
            // stored stays empty when the id is not an absolute "$R" path. The kind checks in
            // put_back and restore_candidate_for are then left out, as there is no known file to
            // look at.
            if (stored.is_absolute() && path_name_text(stored).rfind("$R", 0) == 0) {
                entry.stored = stored;
            }
            entries_[path_key(entry.original)].push_back(std::move(entry));
        }
        listed_ = true;
    }
    auto same = entries_.find(path_key(original));
    return same == entries_.end() ? std::vector<TrashEntry>{} : same->second;
}

// Checks the entry's kind, walks the parent folders, tests that the target is free, and only then
// asks the shell to undelete. Testing the target last leaves little time for something else to
// appear there.
std::pair<bool, std::string> WindowsRecycleBin::put_back(const TrashEntry& entry,
                                                         const fs::path& original,
                                                         const fs::path& scan_root,
                                                         std::optional<bool> expect_folder) {
    if (expect_folder && !entry.stored.empty()) {
        if (std::string problem = entry_kind_problem(entry, *expect_folder, name());
            !problem.empty()) {
            return {false, problem + " Nothing was moved."};
        }
    }
    // The shell recreates missing folders itself; allow that only inside the scan root.
    for (const auto& folder : parent_chain_below(original, scan_root)) {
        if (safe_lstat(folder)) {
            if (is_symlink_or_junction(folder)) {
                return {false, "A folder on the way to the original path is now a link: " +
                                   path_to_text(folder) + "; nothing was moved."};
            }
            continue;
        }
        if (!path_lies_below(folder, scan_root)) {
            return {false, "The original folder " + path_to_text(folder) +
                               " no longer exists and lies outside the scanned folder; nothing "
                               "was moved."};
        }
        std::error_code ec;
        // create_directory makes a single level, so outer folders have to come before inner ones
        // in the chain.
        fs::create_directory(folder, ec);
        if (ec) {
            return {false, "The folder " + path_to_text(folder) + " could not be recreated (" +
                               ec.message() + "); nothing was moved."};
        }
    }
    if (safe_lstat(original)) {
        return {false, "Something else is at the original path now; Clearvane overwrote nothing."};
    }
    RecycleBinItem item;
    item.original = entry.original;
    item.deleted_at = entry.deleted_at;
    item.id = entry.shell_id;
    const RecycleBinUndelete undone = undelete_recycle_bin_item(item);
    if (!undone.ok) {
        listed_ = false;  // what the shell did is unknown: read the bin again
        return {false, "The Recycle Bin could not restore the item: " + undone.error_text};
    }
    if (auto same = entries_.find(path_key(entry.original)); same != entries_.end()) {
        auto& list = same->second;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const TrashEntry& e) { return e.shell_id == entry.shell_id; }),
            list.end());
    }
    // Success is judged by the disk as well as by the shell's answer: something must now be
    // present at the original path.
    if (!safe_lstat(original)) {
        return {false,
                "The Recycle Bin accepted the restore command, but the item is not back "
                "at its original path."};
    }
    return {true, "Restored from the Recycle Bin."};
}

std::unique_ptr<RecycleLocation> platform_recycle_location() {
    if (is_windows()) return std::make_unique<WindowsRecycleBin>();
    return std::make_unique<FreedesktopTrash>();
}

// Decides one record's state and moves nothing. A path outside the scanned folder is blocked
// before the bin is even asked, and only a candidate that passes all the tests becomes in_trash.
// The entry stays set in the later blocked cases, so callers must go by the state and not by the
// presence of an entry.
RestoreCandidate restore_candidate_for(const CleanupRunInfo& run, const ojson& record,
                                       RecycleLocation& bin) {
    RestoreCandidate candidate;
    candidate.record = record;
    candidate.path = text_of(record, "path");
    const fs::path original = path_from_text(candidate.path);
    const fs::path scan_root = path_from_text(run.scan_root);
    const std::string where = bin.name();
    if (std::string problem = restore_place_problem(candidate.path, run.scan_root);
        !problem.empty()) {
        candidate.state = RestoreState::blocked;
        candidate.state_note = std::move(problem);
        return candidate;
    }

    std::vector<TrashEntry> entries = bin.entries_for(original);
    const std::string key = path_key(original);
    // The bin's answer is filtered again by path_key, so an implementation that returns extra
    // entries cannot cause one of them to be chosen.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const TrashEntry& e) { return path_key(e.original) != key; }),
                  entries.end());
    // A recorded location is binding: if that entry is gone, there is no falling back on the time
    // window, since another entry for the same path may stem from a different deletion.
    if (auto exact = run.trash_locations.find(candidate.path); exact != run.trash_locations.end()) {
        const std::string stored = path_key(path_from_text(exact->second));
        for (const auto& entry : entries) {
            if (!entry.stored.empty() && path_key(entry.stored) == stored) candidate.entry = entry;
        }
    } else if (const TrashEntry* best = newest_entry_in_window(run, entries)) {
        candidate.entry = *best;
    } else if (entries.size() == 1 && !entries[0].deleted_at) {
        // A bin that does not tell deletion times: a single entry for the path is taken.
        candidate.entry = entries[0];
    }

    const bool occupied = safe_lstat(original).has_value();
    if (!candidate.entry) {
        // With no entry left, something at the original path is taken as a sign that the item was
        // put back; its content is not compared.
        if (occupied) {
            candidate.state = RestoreState::restored;
            candidate.state_note =
                "The original path exists again and no matching " + where + " entry remains.";
        } else {
            candidate.state = RestoreState::not_in_trash;
            candidate.state_note =
                "No matching " + where + " entry remains; it was emptied or the entry was removed.";
        }
        return candidate;
    }
    // This test waits until an entry is found, so an item whose entry is gone is reported that way
    // even when the scanned folder has vanished too.
    if (std::string problem = scan_root_problem(scan_root); !problem.empty()) {
        candidate.state = RestoreState::blocked;
        candidate.state_note = std::move(problem);
        return candidate;
    }
    // A link on the way could lead the item out of the scanned folder although its path text looks
    // right.
    if (const fs::path link = link_in_parent_chain(original, scan_root); !link.empty()) {
        candidate.state = RestoreState::blocked;
        candidate.state_note =
            "A folder on the way to the original path is now a link: " + path_to_text(link) + ".";
        return candidate;
    }
    if (occupied) {
        candidate.state = RestoreState::blocked;
        candidate.state_note =
            "Something else is at the original path now; Clearvane will not overwrite it.";
        return candidate;
    }
    if (const std::optional<bool> folder = recorded_as_folder(record);
        folder && !candidate.entry->stored.empty()) {
        if (std::string problem = entry_kind_problem(*candidate.entry, *folder, where);
            !problem.empty()) {
            candidate.state = RestoreState::blocked;
            candidate.state_note = problem + " Clearvane restores only what it moved.";
            return candidate;
        }
    }
    candidate.state = RestoreState::in_trash;
    candidate.state_note =
        "In the " + where +
        (candidate.entry->deletion_date.empty() ? std::string(".")
                                                : " since " + candidate.entry->deletion_date + ".");
    return candidate;
}

// Candidates keep the order of moved_records, one for each. The bin is not refreshed here, so the
// plan may rest on a listing it already holds.
std::vector<RestoreCandidate> plan_restore(const CleanupRunInfo& run, RecycleLocation& bin) {
    std::vector<RestoreCandidate> candidates;
    candidates.reserve(run.moved_records.size());
    for (const auto& record : run.moved_records) {
        candidates.push_back(restore_candidate_for(run, record, bin));
    }
    return candidates;
}

// Restores the approved records in manifest order, not in the order of approved_paths. Duplicate
// approvals collapse in the set, and a path the manifest does not hold is ignored, so nothing is
// moved that the run did not record.
std::vector<RestoreResult> restore_items(const CleanupRunInfo& run,
                                         const std::vector<std::string>& approved_paths,
                                         RecycleLocation& bin,
                                         const RestoreProgressFunction& progress) {
    const std::set<std::string> approved(approved_paths.begin(), approved_paths.end());
    std::vector<const ojson*> chosen;
    for (const auto& record : run.moved_records) {
        if (approved.count(text_of(record, "path")) != 0) chosen.push_back(&record);
    }
    // Time may have passed since plan_restore, so the bin is refreshed before the candidates are
    // worked out again.
    bin.refresh();
    std::vector<RestoreResult> results;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        RestoreResult result;
        // Record and path are set before the try block, so a result that ends in an exception
        // still tells which item it concerns.
        result.candidate.record = *chosen[i];
        result.candidate.path = text_of(*chosen[i], "path");
        try {
            // The counter starts at one: three chosen items report 1, 2 and 3 of 3. An exception
            // from the callback marks this item failed before it is touched, and the loop goes on.
            if (progress) progress(i + 1, chosen.size(), result.candidate.path);
            // The state is worked out anew for each item, as an earlier restore in this loop may
            // have filled its path or used its entry.
            result.candidate = restore_candidate_for(run, *chosen[i], bin);
            if (!result.candidate.restorable()) {
                result.status = RestoreStatus::skipped;
                result.note =
                    restore_state_text(result.candidate.state) + ": " + result.candidate.state_note;
            } else {
                const fs::path original = path_from_text(result.candidate.path);
                auto [ok, note] =
                    bin.put_back(*result.candidate.entry, original, path_from_text(run.scan_root),
                                 recorded_as_folder(result.candidate.record));
                // The bin's success counts only when something stands at the original path;
                // otherwise the item is failed, and the bin's own note is kept at the end of the
                // new one.
                if (ok && !safe_lstat(original)) {
                    ok = false;
                    note = "The " + bin.name() +
                           " reported the item as restored, but its original path is empty. " +
                           note;
                }
                result.status = ok ? RestoreStatus::restored : RestoreStatus::failed;
                result.note = note;
            }
        } catch (const std::exception& error) {
            // An exception becomes this item's own failed result, so the remaining items still get
            // their turn.
            result.status = RestoreStatus::failed;
            result.note = std::string("Unexpected error; nothing was confirmed: ") + error.what();
        }
        results.push_back(std::move(result));
    }
    return results;
}

RestoreCounts restore_status_counts(const std::vector<RestoreResult>& results) {
    RestoreCounts counts;
    for (const auto& result : results) {
        if (result.status == RestoreStatus::restored) {
            ++counts.restored;
        } else if (result.status == RestoreStatus::skipped) {
            ++counts.skipped;
        } else {
            ++counts.failed;
        }
    }
    return counts;
}

ojson restore_result_record(const CleanupRunInfo& run, const RestoreResult& result) {
    static const std::set<std::string> OUTCOME_KEYS = {"ok",     "result",       "note",
                                                       "action", "cleanup_mode", "status"};
    ojson record = ojson::object();
    for (const auto& [key, value] : result.candidate.record.items()) {
        // The cleanup's own outcome keys are dropped: "result" and "cleanup_mode" are not set
        // again below and would otherwise describe the deletion inside a restore record.
        if (OUTCOME_KEYS.count(key) == 0) record[key] = value;
    }
    record["path"] = result.candidate.path;
    record["ok"] = result.status == RestoreStatus::restored;
    record["status"] = restore_status_text(result.status);
    record["note"] = result.note;
    record["action"] = result_action(result.status);
    record["state_before"] = restore_state_text(result.candidate.state);
    std::string entry;
    if (result.candidate.entry) {
        // shell_id is preferred because a Recycle Bin entry may have no stored path; without an
        // entry the field is an empty string.
        entry = result.candidate.entry->shell_id.empty()
                    ? path_to_text(result.candidate.entry->stored)
                    : result.candidate.entry->shell_id;
    }
    record["trash_entry"] = entry;
    record["cleanup_run_id"] = run.run_id;
    return record;
}

// Writes one JSON document and one CSV under a shared id, taken from the same moment as the
// document's timestamp. The JSON holds each record twice, once in the full list and once in the
// group of its status.
RestoreManifestPaths write_restore_manifest_in(const fs::path& folder, const CleanupRunInfo& run,
                                               const std::vector<RestoreResult>& results) {
    const auto now = wall_clock_now();
    const std::string id = restore_id(run, results, now);
    ojson records = ojson::array();
    ojson groups[3] = {ojson::array(), ojson::array(), ojson::array()};
    std::vector<ojson> record_list;
    for (const auto& result : results) {
        ojson record = restore_result_record(run, result);
        records.push_back(record);
        // The numbers 0, 1 and 2 stand for restored, skipped and failed; the moves into the
        // document further down rely on this order.
        const int group = result.status == RestoreStatus::restored  ? 0
                          : result.status == RestoreStatus::skipped ? 1
                                                                    : 2;
        groups[group].push_back(record);
        record_list.push_back(std::move(record));
    }
    const RestoreCounts counts = restore_status_counts(results);
    ojson document = ojson::object();
    document["app"] = APP_NAME;
    document["version"] = APP_VERSION;
    document["restore_id"] = id;
    document["timestamp"] = utc_iso_timestamp(now);
    document["cleanup_run_id"] = run.run_id;
    document["cleanup_manifest"] = path_to_text(run.manifest_json);
    document["scan_root"] = run.scan_root;
    document["action"] = "Restore from Recycle Bin / Trash";
    document["restored_count"] = counts.restored;
    document["skipped_count"] = counts.skipped;
    document["failed_count"] = counts.failed;
    document["records"] = std::move(records);
    document["restored_items"] = std::move(groups[0]);
    document["skipped_items"] = std::move(groups[1]);
    document["failed_items"] = std::move(groups[2]);

    RestoreManifestPaths paths;
    paths.json = folder / path_from_text("restore_" + id + ".json");
    paths.csv = folder / path_from_text("restore_" + id + ".csv");
    write_json_atomic(paths.json, document);
    write_file_atomic(paths.csv, records_csv(RESTORE_CSV_COLUMNS(), record_list));
    return paths;
}

// Closes a restore: the manifest first, then one event for each item, then the summary event that
// names the manifest files, and last the texts for the user. An empty hook falls back on
// log_event, and an empty writer on manifests_dir().
RestoreFinishSummary finish_restore_results(const CleanupRunInfo& run,
                                            const std::vector<RestoreResult>& results,
                                            const RestoreEventLogger& log_event_hook,
                                            const RestoreManifestWriter& write_manifest) {
    const auto log = [&](EventKind type, const ojson& payload) {
        if (log_event_hook) {
            log_event_hook(type, payload);
        } else {
            log_event(type, payload);
        }
    };
    RestoreFinishSummary summary;
    summary.counts = restore_status_counts(results);
    try {
        const RestoreManifestPaths paths =
            write_manifest ? write_manifest(run, results)
                           : write_restore_manifest_in(manifests_dir(), run, results);
        summary.manifest_json = path_to_text(paths.json);
        summary.manifest_csv = path_to_text(paths.csv);
    } catch (const std::exception& error) {
        // The restoring is over by now, so a manifest that cannot be written is noted and logged,
        // and the rest of the report still follows.
        summary.manifest_error = error.what();
    }
    if (!summary.manifest_error.empty()) {
        summary.manifest_json.clear();
        summary.manifest_csv.clear();
        ojson payload = ojson::object();
        payload["error"] = summary.manifest_error;
        log(EventKind::manifest_error, payload);
    }

    ojson restored_items = ojson::array();
    ojson skipped_items = ojson::array();
    ojson failed_items = ojson::array();
    ojson restored_paths = ojson::array();
    ojson skipped = ojson::array();
    ojson failed = ojson::array();
    std::vector<const RestoreResult*> not_restored;
    for (const auto& result : results) {
        const ojson record = restore_result_record(run, result);
        log(EventKind::restore_item, record);
        ojson brief = ojson::object();
        brief["path"] = result.candidate.path;
        brief["note"] = result.note;
        if (result.status == RestoreStatus::restored) {
            // Bytes come from the size in the cleanup record, not from a new measurement, and
            // count restored items alone.
            summary.bytes_restored += count_of(result.candidate.record, "size_bytes");
            restored_items.push_back(record);
            restored_paths.push_back(result.candidate.path);
        } else if (result.status == RestoreStatus::skipped) {
            skipped_items.push_back(record);
            skipped.push_back(std::move(brief));
        } else {
            failed_items.push_back(record);
            failed.push_back(std::move(brief));
        }
    }
    // Two passes put skipped items before failed ones and keep the result order within each group.
    for (const auto& result : results) {
        if (result.status == RestoreStatus::skipped) not_restored.push_back(&result);
    }
    for (const auto& result : results) {
        if (result.status != RestoreStatus::skipped && result.status != RestoreStatus::restored) {
            not_restored.push_back(&result);
        }
    }

    ojson payload = ojson::object();
    payload["cleanup_run_id"] = run.run_id;
    payload["cleanup_manifest"] = path_to_text(run.manifest_json);
    payload["restored_count"] = summary.counts.restored;
    payload["skipped_count"] = summary.counts.skipped;
    payload["failed_count"] = summary.counts.failed;
    payload["bytes_restored"] = summary.bytes_restored;
    payload["manifest_json"] = summary.manifest_json;
    payload["manifest_csv"] = summary.manifest_csv;
    payload["restored_items"] = std::move(restored_items);
    payload["skipped_items"] = std::move(skipped_items);
    payload["failed_items"] = std::move(failed_items);
    payload["restored_paths"] = std::move(restored_paths);
    payload["skipped"] = std::move(skipped);
    payload["failed"] = std::move(failed);
    log(EventKind::restore, payload);

    summary.status_text = "Restore complete. Restored " + format_count(summary.counts.restored) +
                          " item(s), " + format_bytes_unsigned(summary.bytes_restored) + ". " +
                          format_count(summary.counts.skipped) + " skipped, " +
                          format_count(summary.counts.failed) + " failed.";
    if (!not_restored.empty()) {
        std::string details;
        // With 15 items not restored the loop writes 12 lines and the text ends in "...and 3
        // more."; with exactly 12 that last line is left out.
        for (std::size_t i = 0; i < not_restored.size() && i < WARNING_LIST_LIMIT; ++i) {
            if (i > 0) details += "\n";
            details += "• " + restore_status_text(not_restored[i]->status) + ": " +
                       not_restored[i]->candidate.path + ": " + not_restored[i]->note;
        }
        if (not_restored.size() > WARNING_LIST_LIMIT) {
            details +=
                "\n...and " + std::to_string(not_restored.size() - WARNING_LIST_LIMIT) + " more.";
        }
        summary.warning_text =
            "Restore completed with items that were not restored. Clearvane left them as they "
            "were:\n\n" +
            details;
    }
    return summary;
}

}  // namespace clearvane
