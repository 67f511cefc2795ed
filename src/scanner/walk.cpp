/*
 * Walks a folder tree and returns the folders and files that match the cleanup rules, with their
 * sizes, ages and, on request, freed bytes and project activity. Walker takes folders from a stack
 * on one thread: it lists a folder, drops excluded and guarded entries, tests the rest against the
 * rules and pushes the sub-folders that matched nothing. Matching folders are sized by
 * metrics_pass, on pool threads if there are any, into result slots reserved when they were found.
 * The pool may also list folders ahead, but the decisions stay on the walking thread. At the end
 * the sized items are collected, shared files settled and the results sorted by size.
 */
#include "scanner/walk.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "platform/utf8.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/folder_cache.hpp"
#include "scanner/guards.hpp"
#include "scanner/project_activity.hpp"
#include "scanner/project_context.hpp"
#include "scanner/scan_errors.hpp"
#include "scanner/space.hpp"
#include "scanner/task_pool.hpp"

namespace clearvane {

namespace fs = std::filesystem;

// Fit for measuring intervals only: the clock does not go back, but its zero point is unspecified,
// so the value cannot be compared with file times.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Calendar time, which is what file times can be compared with; the system clock may be adjusted
// while a scan runs, so the heartbeats do not use it.
double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Both flags end in the same exception, so a job stopped by the walker unwinds just like one the
// user cancelled. Relaxed loads are enough because no other data is published through the flags.
void check_cancel(const CancelFlag* cancel, const CancelFlag* abort = nullptr) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw ScanCancelled();
    if (abort != nullptr && abort->load(std::memory_order_relaxed)) throw ScanCancelled();
}

// Lower case as the rule tables compare names: ASCII fast path, Unicode otherwise.
std::string lower_name(const std::string& name) {
    for (unsigned char c : name) {
        // In UTF-8 a byte of 0x80 or more belongs to a character outside ASCII, so a single one
        // sends the whole name down the Unicode path.
        if (c >= 0x80) return unicode_lower(name);
    }
    return ascii_lower(name);
}

// Throttled delivery of progress: forced reports always, others at most once per
// heartbeat. Errors raised by the callback are ignored.
class Reporter {
  public:
    Reporter(const ProgressCallback& callback, MonotonicClock clock)
        : callback_(callback), clock_(std::move(clock)) {}

    bool active() const { return static_cast<bool>(callback_); }

    // True when a report offered now would be delivered (the caller then builds its text).
    bool due(bool forced) {
        if (!callback_) return false;
        if (forced) return true;
        return now() - last_ >= SCAN_PROGRESS_HEARTBEAT_SECONDS;
    }

    void deliver(std::uint64_t count, const std::string& text) {
        // Forced reports restart the heartbeat too, and the time is stored before the call, so a
        // callback that throws is throttled like any other.
        last_ = now();
        try {
            callback_(count, text);
        } catch (...) {
        }
    }

    void report(std::uint64_t count, const std::string& text, bool forced) {
        if (due(forced)) deliver(count, text);
    }

  private:
    double now() const { return clock_ ? clock_() : steady_seconds(); }

    // Kept by reference, so the callback given to the scan has to live as long as the reporter.
    const ProgressCallback& callback_;
    MonotonicClock clock_;
    // Starting at zero makes the first unforced report due as soon as the clock reads at least one
    // heartbeat.
    double last_ = 0.0;
};

// Which rules could match a name, by kind, so a name is compared once per table.
struct RuleIndex {
    // Maps a lower-cased name to the catalogue indices of the rules that list it, so exact names
    // cost one lookup however many rules there are.
    std::unordered_map<std::string, std::vector<std::size_t>> exact;
    std::vector<std::pair<std::string, std::size_t>> suffixes;
    std::vector<std::pair<std::string, std::size_t>> prefixes;

    explicit RuleIndex(ItemKind kind) {
        const auto& rules = RULES();
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const auto& r = rules[i];
            if (r.kind != kind) continue;
            for (const auto& n : r.exact_names) exact[ascii_lower(n)].push_back(i);
            for (const auto& s : r.suffixes) suffixes.emplace_back(ascii_lower(s), i);
            // Prefixes are indexed for folders only, so a prefix on a file rule has no effect;
            // single_rule_matches keeps to the same limit.
            if (kind == ItemKind::folder) {
                for (const auto& p : r.prefixes) prefixes.emplace_back(ascii_lower(p), i);
            }
        }
    }

    // Catalogue indices of rules whose name test passes, in catalogue order.
    std::vector<std::size_t> candidates(const std::string& lower) const {
        std::vector<std::size_t> out;
        auto it = exact.find(lower);
        if (it != exact.end()) out = it->second;
        for (const auto& [s, i] : suffixes) {
            if (ends_with(lower, s)) out.push_back(i);
        }
        for (const auto& [p, i] : prefixes) {
            if (starts_with(lower, p)) out.push_back(i);
        }
        // A rule can be hit through several tables: 7 by exact name, then 3 and 7 by suffix, gives
        // 7, 3, 7 and ends as 3, 7. The order matters because the caller takes the first rule that
        // passes.
        if (out.size() > 1) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        return out;
    }
};

const RuleIndex& dir_index() {
    // Built on first use and then kept; C++ guarantees that the initialization of a local static
    // runs once even if threads arrive together.
    static const RuleIndex index(ItemKind::folder);
    return index;
}
const RuleIndex& file_index() {
    static const RuleIndex index(ItemKind::file);
    return index;
}

bool parent_name_ok(const CleanupRule& rule, const std::string& parent_lower) {
    // A rule without parent names accepts any parent folder.
    if (rule.parent_names.empty()) return true;
    for (const auto& p : rule.parent_names) {
        if (ascii_lower(p) == parent_lower) return true;
    }
    return false;
}

// Rule tests once the guard step is known to pass. `resolved` is the path's
// resolved absolute form; the context tests use it with the cache.
const CleanupRule* first_rule_after_guards(const RuleIndex& index, bool is_file,
                                           const std::string& name, const fs::path& resolved,
                                           const std::set<std::string>& enabled,
                                           FolderMarkerCache& cache) {
    if (target_name_is_protected(name)) return nullptr;
    const std::string lower = lower_name(name);
    const auto candidates = index.candidates(lower);
    // Most of the cost lies in the context tests, which may have to list folders, so names that no
    // rule knows leave here before any of that.
    if (candidates.empty()) return nullptr;
    const std::string parent_lower = lower_name(path_name_text(resolved.parent_path()));
    const auto& rules = RULES();
    for (std::size_t i : candidates) {
        const CleanupRule& rule = rules[i];
        if (!enabled.count(rule.key)) continue;
        if (!parent_name_ok(rule, parent_lower)) continue;
        if (is_file) {
            // Bytecode inside __pycache__ passes this test by its parent's name alone; elsewhere a
            // project has to be near. The os_junk rule asks for a project in every case. Both
            // still have to pass the general context test below.
            if (rule.key == "python_bytecode") {
                if (parent_lower != "__pycache__" && !has_project_context(resolved, &cache))
                    continue;
            } else if (rule.key == "os_junk") {
                if (!has_project_context(resolved, &cache)) continue;
            }
        }
        if (cleanup_rule_context_ok(rule, resolved, &cache)) return &rule;
    }
    return nullptr;
}

// Used by the entry points that take a single path. The walk does not call it: it makes its own
// guard tests on texts it already holds, then goes straight to first_rule_after_guards.
bool guards_block_rule(const fs::path& path) {
    return is_symlink_or_junction(path) || path_is_probably_system(path) ||
           path_is_likely_appdata_or_installed_app(path) ||
           path_is_likely_installed_app_or_game_library(path);
}

bool single_rule_matches(const CleanupRule& rule, const fs::path& path, FolderMarkerCache* cache,
                         bool is_file) {
    // Tests one given rule in much the same steps as first_rule_after_guards, but without the name
    // index and without asking whether the rule is enabled. A change to the special cases for
    // files has to be made in both places.
    if (rule.kind != (is_file ? ItemKind::file : ItemKind::folder)) return false;
    if (guards_block_rule(path)) return false;
    const std::string name = path_name_text(path);
    if (target_name_is_protected(name)) return false;
    // Stands in when the caller has no cache; it lasts for this call, so listings are shared
    // between the context tests below but not between calls.
    FolderMarkerCache local;
    FolderMarkerCache& c = cache ? *cache : local;
    const fs::path resolved = resolve_non_strict(path);
    const std::string lower = lower_name(name);
    if (!parent_name_ok(rule, lower_name(path_name_text(resolved.parent_path())))) return false;
    bool named = false;
    // An exact name may match by ASCII or by Unicode lowering, so a catalogue name with letters
    // outside ASCII is also found in another case.
    for (const auto& n : rule.exact_names)
        named = named || ascii_lower(n) == lower || lower_name(n) == lower;
    for (const auto& s : rule.suffixes) named = named || ends_with(lower, lower_name(s));
    if (!is_file) {
        for (const auto& p : rule.prefixes) named = named || starts_with(lower, lower_name(p));
    }
    if (!named) return false;
    if (is_file) {
        const std::string parent_lower = lower_name(path_name_text(resolved.parent_path()));
        if (rule.key == "python_bytecode" && parent_lower != "__pycache__" &&
            !has_project_context(resolved, &c)) {
            return false;
        }
        if (rule.key == "os_junk" && !has_project_context(resolved, &c)) return false;
    }
    return cleanup_rule_context_ok(rule, resolved, &c);
}

std::int64_t age_days_for(double mtime) {
    return days_since(mtime, wall_seconds());
}

// A file whose allocation could not be read counts with its size and as its own only file.
FileAllocation known_or_size(const FileAllocation& allocation, std::uint64_t size) {
    // A link count of 0 marks an allocation that is not known.
    if (allocation.links != 0) return allocation;
    FileAllocation guess;
    guess.bytes = size;
    guess.links = 1;
    return guess;
}

// Size, count and long-path observation of a candidate folder in one pass.
// `abort` is a second flag the parallel walk raises when it stops early.
DirectoryMetrics metrics_pass(const fs::path& path, const std::string& resolved_text,
                              const CancelFlag* cancel, const ProgressCallback& progress,
                              const MonotonicClock& clock, bool with_space,
                              const CancelFlag* abort = nullptr) {
    DirectoryMetrics metrics;
    PathLengthObserver observer;
    SpaceTally space;
    // Windows can name a file's index without its volume; the candidate's volume serves,
    // since the walk never crosses into another volume through a mount point.
    std::optional<std::uint64_t> volume;
    auto on_volume = [&](FileAllocation allocation) {
        // Only files with several links are looked up by device and inode in the tally, so the
        // others need no volume. The volume is asked for at most once per pass and then reused.
        if (allocation.links > 1 && allocation.device == 0) {
            if (!volume) volume = volume_id(path);
            allocation.device = *volume;
        }
        return allocation;
    };
    const ListingDetail detail =
        with_space ? ListingDetail::allocation : ListingDetail::file_status;
    const std::string& sep = preferred_separator_text();

    // The sizing gate: start and end always, every 100 entries, or after a heartbeat.
    double gate_last = 0.0;
    auto now = [&clock]() { return clock ? clock() : steady_seconds(); };
    // Entries 100, 200 and so on pass at once, while entry 101 passes only if a heartbeat has gone
    // by since the last report. The text comes as a callable so that the path is converted only
    // when a report is really made.
    auto gate = [&](std::uint64_t inspected, const auto& text_of, bool forced) {
        if (!progress) return;
        if (!forced && inspected % 100 != 0) {
            if (now() - gate_last < SCAN_PROGRESS_HEARTBEAT_SECONDS) return;
        }
        gate_last = now();
        try {
            progress(inspected, text_of());
        } catch (...) {
        }
    };

    // The candidate's own path is observed too, so an empty folder still gets a length assessment.
    const std::uint64_t root_chars = utf8_char_count(resolved_text);
    observer.observe(resolved_text, root_chars);
    const std::string path_text = path_to_text(path);
    gate(
        0, [&] { return path_text; }, true);

    struct Pending {
        fs::path walk_path;
        std::string resolved;
        std::uint64_t chars;
        std::size_t depth = 0;
        SharedFolder parent;  // open while folders below it wait to be listed
        fs::path::string_type name;
    };
    // An explicit stack instead of recursion, so the depth of a tree cannot exhaust the thread's
    // call stack.
    std::vector<Pending> stack;
    stack.push_back({path, resolved_text, root_chars, 0, nullptr, {}});
    std::vector<DirEntry> listing;
    std::uint64_t inspected = 0;
    while (!stack.empty()) {
        // Tested here and again for every entry, so that a large flat folder cannot delay a
        // cancellation.
        check_cancel(cancel, abort);
        Pending folder = std::move(stack.back());
        stack.pop_back();
        gate(
            inspected, [&] { return path_to_text(folder.walk_path); }, false);
        int error = 0;
        SharedFolder self;
        FileStatus folder_status;
        // A folder below the depth limit is asked for its handle so that its children can be
        // opened relative to it by name. From the limit on, self stays empty and the children are
        // listed with their path alone, which bounds how many levels are held open.
        if (!list_directory_in(folder.parent, folder.name, folder.walk_path, listing, detail,
                               &error, folder.depth < FOLDER_HANDLE_DEPTH_LIMIT ? &self : nullptr,
                               with_space ? &folder_status : nullptr)) {
            // A folder that cannot be listed adds nothing to the totals and the pass goes on, so
            // the size may be too low; the counter lets the caller tell.
            if (listing_error_is_unreadable(error)) ++metrics.unreadable_folders;
            continue;
        }
        // Gives up this folder's hold on its parent as soon as the listing is made, not after all
        // its entries have been worked through.
        folder.parent.reset();
        if (with_space) space.add_folder(folder_status.allocation);
        for (const auto& entry : listing) {
            check_cancel(cancel, abort);
            if (scandir_entry_is_symlink_or_junction(entry)) {
                // Not followed, but the link itself goes with the folder.
                if (with_space) space.add_entry(on_volume(entry.allocation));
                continue;
            }
            const std::string name = path_to_text(fs::path(entry.name));
            // The parent's count plus one separator plus the name: a folder of 20 characters
            // holding "obj" gives 24.
            const std::uint64_t chars = folder.chars + 1 + utf8_char_count(name);
            // Past the limit paths are no longer measured and the assessment is marked as capped,
            // while sizes and counts still cover every entry.
            if (inspected < LONG_PATH_SCAN_ENTRY_LIMIT) {
                observer.observe(folder.resolved + sep + name, chars);
            } else {
                observer.mark_capped();
            }
            // Counts folders and files alike but not links, so it is a progress figure and can be
            // larger than file_count.
            ++inspected;
            if (entry.type == EntryType::directory) {
                stack.push_back({folder.walk_path / fs::path(entry.name),
                                 folder.resolved + sep + name, chars, folder.depth + 1, self,
                                 entry.name});
            } else if (entry.type == EntryType::regular && entry.has_status) {
                // A regular file that came without status adds neither bytes nor a count. Folders
                // are left out of total_bytes as well; their own blocks go to the space tally.
                metrics.total_bytes = add_saturating(metrics.total_bytes, entry.size);
                metrics.file_count = add_saturating(metrics.file_count, 1);
                if (with_space)
                    space.add_entry(on_volume(known_or_size(entry.allocation, entry.size)));
            }
            gate(
                inspected, [&] { return path_to_text(folder.walk_path / fs::path(entry.name)); },
                false);
        }
    }
    gate(
        inspected, [&] { return path_text; }, true);
    metrics.assessment = observer.result();
    // Asked only after the last entry, because a later link can still complete a file that looked
    // shared until then.
    if (with_space) {
        metrics.frees_bytes = space.frees_bytes();
        metrics.shared = space.shared_files();
    }
    return metrics;
}

CleanupItem make_item(const fs::path& path, const CleanupRule& rule, std::uint64_t bytes,
                      std::uint64_t count, double mtime, const PathLengthAssessment& assessment) {
    CleanupItem item;
    item.path = path_to_text(path);
    // The rule key is part of the id, so /a/b found by the rule os_junk becomes "os_junk:/a/b".
    item.id = rule.key + ":" + item.path;
    item.name = path_name_text(path);
    item.rule_key = rule.key;
    item.category = rule.label;
    item.risk = rule.risk;
    item.item_type = rule.kind;
    item.size_bytes = bytes;
    item.file_count = count;
    item.modified_ts = mtime;
    item.age_days = age_days_for(mtime);
    item.reason = rule.description;
    // A found item starts unselected; choosing it is left to the caller.
    item.selected = false;
    item.long_path_warning = assessment.warning();
    // The note is also filled when measuring was cut short without a warning, since a longer path
    // may then have gone unseen.
    item.long_path_note = (assessment.warning() || assessment.truncated) ? assessment.note() : "";
    item.longest_path_chars = assessment.longest_path_chars;
    item.long_path_truncated = assessment.truncated;
    return item;
}

void set_space(CleanupItem& item, std::uint64_t frees_bytes, std::vector<SharedFile> shared) {
    item.space_counted = true;
    item.frees_bytes = frees_bytes;
    // Read before the vector is moved from. The number stays as it is even when
    // settle_shared_files later shortens or drops the list.
    item.shared_files = shared.size();
    if (!shared.empty()) {
        item.shared_in_scan = std::make_shared<const std::vector<SharedFile>>(std::move(shared));
    }
}

CleanupItem file_item(const fs::path& path, const std::string& resolved_text,
                      const CleanupRule& rule, bool with_space) {
    auto st = safe_lstat(path);
    std::uint64_t bytes = 0, count = 0;
    double mtime = 0.0;
    // If the status cannot be read the item is still made, with zero bytes, a count of 0 and a
    // time of 0.
    if (st) {
        bytes = st->size;
        count = 1;
        mtime = mtime_seconds(*st);
    }
    PathLengthObserver observer;
    observer.observe(resolved_text);
    CleanupItem item = make_item(path, rule, bytes, count, mtime, observer.result());
    if (with_space && st) {
        FileAllocation allocation = st->allocation;
        // A link count of 0 means unknown, so the allocation is sought in three steps: from the
        // status, by a separate read, and at last from the file's size with one link assumed.
        if (allocation.links == 0) allocation = read_file_allocation(path).value_or(allocation);
        allocation = known_or_size(allocation, bytes);
        if (allocation.links > 1 && allocation.device == 0) allocation.device = volume_id(path);
        // A tally of one entry: with a single link its bytes are freed, with more the file is
        // listed as shared and frees nothing yet.
        SpaceTally space;
        space.add_entry(allocation);
        set_space(item, space.frees_bytes(), space.shared_files());
    }
    return item;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> file_size(const fs::path& path) {
    auto st = safe_lstat(path);
    // A count of 0 tells a file without readable status from an empty one, which gives 0 bytes and
    // a count of 1.
    if (!st) return {0, 0};
    return {st->size, 1};
}

DirectoryMetrics directory_metrics(const fs::path& path, const CancelFlag* cancel,
                                   const ProgressCallback& progress, const MonotonicClock& clock,
                                   bool with_space) {
    return metrics_pass(path, path_to_text(resolve_non_strict(path)), cancel, progress, clock,
                        with_space);
}

namespace {

// A candidate's item; `unreadable` gains the folders inside it that could not be listed.
CleanupItem sized_item(const fs::path& path, const std::string& resolved_text,
                       const CleanupRule& rule, const CancelFlag* cancel,
                       const ProgressCallback& progress, const MonotonicClock& clock,
                       std::uint64_t* unreadable, bool with_space,
                       const CancelFlag* abort = nullptr) {
    if (rule.kind != ItemKind::folder) return file_item(path, resolved_text, rule, with_space);
    DirectoryMetrics m =
        metrics_pass(path, resolved_text, cancel, progress, clock, with_space, abort);
    // Added rather than assigned, because the walk passes its running total here when it has no
    // pool.
    if (unreadable != nullptr) *unreadable += m.unreadable_folders;
    // The time is that of the folder entry itself, not of the newest file inside.
    auto st = safe_lstat(path);
    CleanupItem item = make_item(path, rule, m.total_bytes, m.file_count,
                                 st ? mtime_seconds(*st) : 0.0, m.assessment);
    if (with_space) {
        // The store is looked up only when some links lie outside the folder. An empty hint leaves
        // shared_with free for settle_shared_files to fill with another item's path.
        if (!m.shared.empty()) item.shared_with = package_store_hint(path);
        set_space(item, m.frees_bytes, std::move(m.shared));
    }
    return item;
}

}  // namespace

CleanupItem item_from_path_resolved(const fs::path& path, const std::string& resolved_text,
                                    const CleanupRule& rule, const CancelFlag* cancel,
                                    const ProgressCallback& progress, const MonotonicClock& clock) {
    // Always counts space, and passes no counter, so the caller does not learn about unreadable
    // folders inside.
    return sized_item(path, resolved_text, rule, cancel, progress, clock, nullptr, true);
}

CleanupItem item_from_path(const fs::path& path, const CleanupRule& rule, const CancelFlag* cancel,
                           const ProgressCallback& progress, const MonotonicClock& clock) {
    return item_from_path_resolved(path, path_to_text(resolve_non_strict(path)), rule, cancel,
                                   progress, clock);
}

bool rule_matches_dir(const CleanupRule& rule, const fs::path& path, FolderMarkerCache* cache) {
    return single_rule_matches(rule, path, cache, false);
}

bool rule_matches_file(const CleanupRule& rule, const fs::path& path, FolderMarkerCache* cache) {
    return single_rule_matches(rule, path, cache, true);
}

const CleanupRule* first_matching_dir_rule(const fs::path& path,
                                           const std::set<std::string>& enabled,
                                           FolderMarkerCache* cache) {
    // These guards have to come first: first_rule_after_guards takes them as passed and does not
    // test for links or system places itself.
    if (guards_block_rule(path)) return nullptr;
    FolderMarkerCache local;
    return first_rule_after_guards(dir_index(), false, path_name_text(path),
                                   resolve_non_strict(path), enabled, cache ? *cache : local);
}

const CleanupRule* first_matching_file_rule(const fs::path& path,
                                            const std::set<std::string>& enabled,
                                            FolderMarkerCache* cache) {
    if (guards_block_rule(path)) return nullptr;
    FolderMarkerCache local;
    return first_rule_after_guards(file_index(), true, path_name_text(path),
                                   resolve_non_strict(path), enabled, cache ? *cache : local);
}

namespace {

// A folder's listing made ahead of its visit by one of the pool's threads. Whoever claims
// it first lists it: a worker, or the walking thread when it gets there before any worker.
struct Prefetch {
    // The state moves forward only, from waiting to listing to listed. When the walking thread
    // claims the slot it stays at listing, since that thread uses its own listing directly.
    enum State { waiting, listing, listed };
    std::atomic<int> state{waiting};
    std::mutex mutex;
    std::condition_variable done;
    std::vector<DirEntry> entries;
    bool ok = false;
    int error = 0;
    SharedFolder self;
    FileStatus status;

    bool claim() {
        int expected = waiting;
        // The exchange succeeds for exactly one caller, so a folder is never listed by two threads
        // through the same slot.
        return state.compare_exchange_strong(expected, listing);
    }
    void finish(std::vector<DirEntry> listed_entries, bool listed_ok, int listed_error,
                SharedFolder handle, const FileStatus& folder_status) {
        // The fields are filled under the mutex before the state says listed, so a thread that
        // returns from wait finds them complete.
        std::lock_guard<std::mutex> lock(mutex);
        entries = std::move(listed_entries);
        ok = listed_ok;
        error = listed_error;
        self = std::move(handle);
        status = folder_status;
        state.store(listed);
        done.notify_all();
    }
    void wait() {
        // Call this only after a failed claim: with nobody listing the folder, no finish would
        // ever end the wait.
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return state.load() == listed; });
    }
};

// A folder the walk will visit, with the texts derived from its parent's so that
// no folder costs a resolve call.
struct WalkFolder {
    fs::path path;          // as formed from the root
    fs::path resolved;      // absolute, links resolved (the walk never follows links)
    std::string scan_text;  // "\" + lower-cased resolved text with "\" separators + "\"
    std::size_t depth = 0;
    SharedFolder parent;  // the open folder above, when kept; then opened by `name`
    fs::path::string_type name;
    std::shared_ptr<Prefetch> prefetch;  // set when a pool thread may list it ahead
};

// Holds the state of one scan. The stack, results, seen keys, marker cache and statistics belong
// to the walking thread; pool jobs write only to their own SizingJob or Prefetch, the locked
// nested report and the atomic entry counter. run moves the results out, so a Walker serves a
// single scan.
class Walker {
  public:
    Walker(const fs::path& root, const std::set<std::string>& enabled, const CancelFlag& cancel,
           const ProgressCallback& progress, const ScanOptions& options)
        : root_(root),
          enabled_(enabled),
          cancel_(cancel),
          reporter_(progress, options.clock),
          clock_(options.clock),
          with_space_(options.space_and_activity) {
        custom_names_ = normalize_custom_target_names(options.custom_target_names);
        // Lowered with unicode_lower because visit looks sub-folder names up in the same form.
        for (const auto& n : custom_names_) custom_lower_.insert(unicode_lower(n));
        exclusions_ = compile_exclusion_entries(options.exclusion_entries, root_);
        for (const auto& n : SKIP_DIR_NAMES) skip_names_.insert(ascii_lower(n));
        const unsigned threads = options.threads == 0 ? default_scan_threads() : options.threads;
        // With 4 threads this gives 3 workers, a queue of 16 jobs and a look-ahead of 8 folders,
        // hence at most 32 listings outstanding. With 1 thread there is no pool, and visit lists
        // and sizes everything itself.
        if (threads > 1) {
            // The walking thread is one of the hands: it runs sizing jobs when the queue is full.
            pool_ = std::make_unique<TaskPool>(threads - 1, 4 * static_cast<std::size_t>(threads));
            prefetch_ahead_ = 2 * static_cast<std::size_t>(threads);
        }
        // Taken from the constructing thread, so run has to be called on that same thread for
        // reports to be delivered correctly.
        walker_thread_ = std::this_thread::get_id();
    }

    // Sizing jobs still running see this and stop at their next entry.
    ~Walker() { abort_.store(true); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    std::vector<CleanupItem> run() {
        validate_scan_root(root_);
        reporter_.report(0, path_to_text(root_), true);
        root_is_drive_ = is_windows_drive_root(root_);

        WalkFolder top;
        top.path = root_;
        top.resolved = resolve_non_strict(root_);
        // Leading separators are reduced to one and one is put at the end, so every segment has a
        // separator on both sides: "\home\me" becomes "\home\me\". A text made up of separators
        // alone would come out as two and is cut to one.
        std::string text = normalized_scan_text(root_);
        const auto first = text.find_first_not_of('\\');
        top.scan_text =
            "\\" + (first == std::string::npos ? std::string() : text.substr(first)) + "\\";
        if (top.scan_text == "\\\\") top.scan_text = "\\";
        stack_.push_back(std::move(top));

        while (!stack_.empty()) {
            WalkFolder folder = std::move(stack_.back());
            stack_.pop_back();
            // The current folder has left the stack by now, so the pool starts on the ones after
            // it while this thread visits this one.
            prefetch_next();
            visit(folder);
        }
        activity_.finish();
        // Has to come before the notes are read below: it fills the reserved slots and, when an
        // item is dropped, removes its project note along with it.
        if (pool_) collect_sized_items();
        if (with_space_) {
            std::vector<ProjectActivity::Note>& projects = activity_.notes();
            // Results and notes are paired by index; the resize gives items without a note an
            // empty one.
            projects.resize(results_.size());
            // Read once, so all items measure their idle days from the same moment.
            const double now = wall_seconds();
            for (std::size_t i = 0; i < results_.size(); ++i) {
                CleanupItem& item = results_[i];
                item.project_last_change = projects[i].newest;
                item.project_idle_days = days_since(projects[i].newest, now);
                item.project_path = std::move(projects[i].path);
            }
            // Runs when failed items are already gone, so links are counted only in items that are
            // really returned.
            settle_shared_files(results_);
        }
        // A stable sort keeps items of equal size in the order the walk found them, however the
        // sizing jobs happened to finish.
        std::stable_sort(
            results_.begin(), results_.end(),
            [](const CleanupItem& a, const CleanupItem& b) { return a.size_bytes > b.size_bytes; });
        return std::move(results_);
    }

    const ScanStats& stats() const { return stats_; }

  private:
    // A candidate folder sized by the pool; its item takes the place it holds in results_.
    struct SizingJob {
        fs::path path;
        std::string key;
        // A copy, because a rule for a custom target lives only as long as one turn of the loop in
        // visit.
        CleanupRule rule;
        // Fixed when the folder is found; items finish in any order but land in walk order.
        std::size_t slot = 0;
        CleanupItem item;
        std::uint64_t unreadable = 0;
        enum class State { pending, sized, failed, cancelled } state = State::pending;
    };

    // The latest nested sizing report of a job running on another thread; the walking
    // thread passes it on, so every report comes from one place.
    struct NestedReport {
        std::mutex mutex;
        bool fresh = false;
        std::uint64_t count = 0;
        std::string text;
    };

    void run_job(SizingJob& job, std::uint64_t count_at_find) {
        ProgressCallback nested;
        if (reporter_.active()) {
            // count_at_find is the folder count at the moment of the find, so a report from a slow
            // job does not depend on how far the walk has gone since.
            nested = [this, count_at_find](std::uint64_t inspected, const std::string& text) {
                std::string line =
                    text + " (sizing " + format_count(inspected) + " nested entries)";
                // The walking thread can end up here too, through submit on a full queue or
                // through drain. It then reports directly, since no tick runs while it is busy
                // with the job.
                if (std::this_thread::get_id() == walker_thread_) {
                    if (reporter_.due(false)) reporter_.deliver(count_at_find, line);
                    return;
                }
                // A newer report replaces one that was not yet passed on, so fast jobs cannot pile
                // up texts.
                std::lock_guard<std::mutex> lock(nested_report_.mutex);
                nested_report_.fresh = true;
                nested_report_.count = count_at_find;
                nested_report_.text = std::move(line);
            };
        }
        // An injected clock belongs to the walking thread; other threads pace their
        // nested reports by the steady clock, and the walking thread throttles again.
        const bool on_walker = std::this_thread::get_id() == walker_thread_;
        // The pool's jobs must not throw, so every outcome is turned into a state that
        // collect_sized_items reads later.
        try {
            // Unreadable folders go to the job's own counter, because stats_ belongs to the
            // walking thread and has no lock.
            job.item = sized_item(job.path, job.key, job.rule, &cancel_, nested,
                                  on_walker ? clock_ : MonotonicClock(), &job.unreadable,
                                  with_space_, &abort_);
            job.state = SizingJob::State::sized;
        } catch (const ScanCancelled&) {
            job.state = SizingJob::State::cancelled;
        } catch (...) {
            job.state = SizingJob::State::failed;
        }
    }

    // Called on the walking thread while it waits for the pool.
    void tick() {
        // Throws out of drain when the user cancels, so a long wait for the workers ends early.
        check_cancel(&cancel_);
        if (!reporter_.due(false)) return;
        std::uint64_t count = 0;
        std::string text;
        {
            // The report is taken out under the lock and delivered after it, so a slow callback
            // does not hold up the jobs.
            std::lock_guard<std::mutex> lock(nested_report_.mutex);
            if (!nested_report_.fresh) return;
            nested_report_.fresh = false;
            count = nested_report_.count;
            text = std::move(nested_report_.text);
        }
        reporter_.deliver(count, text);
    }

    void collect_sized_items() {
        // When this returns, no job is waiting or running, so the jobs' fields can be read without
        // a lock.
        pool_->drain([this] { tick(); });
        // drain ticks only while it waits, so a cancellation raised during its last job has to be
        // looked for here.
        check_cancel(&cancel_);
        // Failed slots are only marked at first. Erasing them at once would shift the slot numbers
        // the remaining jobs still refer to.
        std::vector<bool> dropped(results_.size(), false);
        bool any_dropped = false;
        for (auto& job : jobs_) {
            if (job->state == SizingJob::State::cancelled) throw ScanCancelled();
            stats_.unreadable_folders += job->unreadable;
            if (job->state == SizingJob::State::sized) {
                results_[job->slot] = std::move(job->item);
            } else {
                // Left out, as when sizing fails on the walking thread.
                dropped[job->slot] = true;
                seen_.erase(job->key);
                any_dropped = true;
            }
        }
        jobs_.clear();
        if (!any_dropped) return;
        std::vector<CleanupItem> kept;
        std::vector<ProjectActivity::Note> kept_projects;
        std::vector<ProjectActivity::Note>& projects = activity_.notes();
        projects.resize(results_.size());
        kept.reserve(results_.size());
        // Items and notes are filtered together, so that note i still belongs to result i:
        // dropping slot 1 of three moves both parts of slot 2 to slot 1.
        for (std::size_t i = 0; i < results_.size(); ++i) {
            if (dropped[i]) continue;
            kept.push_back(std::move(results_[i]));
            kept_projects.push_back(std::move(projects[i]));
        }
        results_ = std::move(kept);
        projects = std::move(kept_projects);
    }

    // Folders named like artifacts are left out of a project's activity whether or not
    // this scan offers them (a rule may be switched off, or lack its context).
    bool looks_like_artifact_folder(const std::string& lower) const {
        return !dir_index().candidates(lower).empty() || custom_lower_.count(lower) != 0;
    }

    void enter_activity(const WalkFolder& folder, const FileStatus& status,
                        const std::vector<DirEntry>& listing) {
        // The root is exempt, so a scan started inside a folder with an artifact's name still
        // records activity.
        const bool artifact_like =
            folder.depth > 0 && looks_like_artifact_folder(lower_name(path_name_text(folder.path)));
        activity_.enter(folder.depth, artifact_like, folder.path, status, listing,
                        [&](const fs::path::string_type& name) {
                            return excluded(lower_name(path_to_text(fs::path(name))),
                                            folder.resolved / fs::path(name));
                        });
    }

    void note_project(std::size_t slot) {
        // Callers pass results_.size() right before they append the item, so the note and the item
        // get the same index.
        if (with_space_) activity_.note(slot);
    }

    struct Child {
        // Points into the listing held by visit, so a Child must not outlive that call.
        const DirEntry* entry;
        std::string name;
        std::string lower;
        WalkFolder folder;
    };

    std::string lower_resolved(const fs::path& resolved) const {
        return unicode_lower(path_to_text(resolved));
    }

    bool excluded(const std::string& lower, const fs::path& resolved) const {
        if (exclusions_.empty()) return false;
        // The set lookup on the bare name comes first; the lower-cased full path is built only
        // when there are path exclusions to compare it with.
        if (exclusions_.names.count(lower)) return true;
        if (exclusions_.prefixes.empty()) return false;
        return path_matches_user_exclusion_text(lower, lower_resolved(resolved), exclusions_);
    }

    bool installed_app(const WalkFolder& f, const std::string& lower,
                       std::size_t parent_len) const {
        // parent_len is the length of the parent's part of scan_text, which tells the matcher
        // where this folder's own segment begins.
        return padded_scan_text_matches_installed_pattern(f.scan_text, parent_len) ||
               lower_name_is_library_segment(lower);
    }

    // System and per-user tool places; both read texts the walk already has.
    bool system_or_appdata(const fs::path& resolved, const std::string& lower) const {
        // Lowered once, as both tests below need the same text.
        const std::string lr = lower_resolved(resolved);
        return lower_text_is_system(lr, lower) || lower_text_is_appdata(lr);
    }

    WalkFolder child_of(const WalkFolder& parent, const DirEntry& e, const std::string& lower,
                        const SharedFolder& open_parent) const {
        WalkFolder c;
        c.path = join_walk_path(parent.path, fs::path(e.name));
        c.resolved = parent.resolved / fs::path(e.name);
        // Adding the name and one separator keeps the form set up in run: "\home\" and "app" give
        // "\home\app\".
        c.scan_text = parent.scan_text + lower + "\\";
        c.depth = parent.depth + 1;
        c.parent = open_parent;
        c.name = e.name;
        return c;
    }

    // Hands the listings of the folders to be visited next to the pool. Only the listing
    // moves ahead; every decision stays on this thread in the walk's own order, so the
    // result is the same as without a pool.
    void prefetch_next() {
        if (!pool_) return;
        // The nearest first, within the bounds: listings made ahead wait in memory until
        // their folder's turn (siblings wait below a deep subtree), so both their number and
        // their entries are limited.
        std::vector<WalkFolder*>& next = prefetch_batch_;
        next.clear();
        // Index 0 is the top of the stack, the folder visited next. The pointers gathered here
        // stay valid because the stack is not changed during this call.
        const std::size_t ahead = std::min(stack_.size(), prefetch_ahead_);
        for (std::size_t k = 0; k < ahead; ++k) {
            WalkFolder& folder = stack_[stack_.size() - 1 - k];
            if (folder.prefetch) continue;
            // The folders already picked in this batch count as outstanding too, so one call
            // cannot overshoot the limit on listings.
            if (prefetch_outstanding_ + next.size() >= 4 * prefetch_ahead_ ||
                prefetch_entries_->load() >= PREFETCH_ENTRY_LIMIT) {
                break;
            }
            next.push_back(&folder);
        }
        // Each goes to the front of the queue: the nearest last, so that it runs first.
        for (auto it = next.rbegin(); it != next.rend(); ++it) {
            WalkFolder& folder = **it;
            auto slot = std::make_shared<Prefetch>();
            const bool keep = folder.depth < FOLDER_HANDLE_DEPTH_LIMIT;
            // The job takes copies and shared handles instead of a pointer to the folder, which
            // may be moved off the stack before the job runs.
            auto job = [slot, held = prefetch_entries_, parent = folder.parent, name = folder.name,
                        path = folder.path, keep, status = with_space_] {
                // The walking thread got there first; there is nothing left to do.
                if (!slot->claim()) return;
                std::vector<DirEntry> entries;
                int error = 0;
                SharedFolder self;
                FileStatus folder_status;
                const bool ok =
                    list_directory_in(parent, name, path, entries, ListingDetail::types, &error,
                                      keep ? &self : nullptr, status ? &folder_status : nullptr);
                // Added before finish publishes the listing, so the walking thread's subtraction
                // after its wait cannot take the unsigned counter below zero.
                held->fetch_add(entries.size());
                slot->finish(std::move(entries), ok, error, std::move(self), folder_status);
            };
            // The queue was full. The folder keeps no slot, and the walking thread lists it at its
            // turn or a later call tries again.
            if (!pool_->try_submit_first(std::move(job))) continue;
            folder.prefetch = std::move(slot);
            ++prefetch_outstanding_;
        }
    }

    // The folder's listing: the one made ahead when a pool thread has claimed it, else made
    // here.
    bool list_folder(const WalkFolder& folder, std::vector<DirEntry>& listing, int& error,
                     SharedFolder& self, FileStatus& status) {
        // The folder's turn has come, so it stops counting against the limit whichever thread
        // makes the listing.
        if (folder.prefetch) --prefetch_outstanding_;
        // If the claim succeeds here, no worker has begun and the folder is listed below; the job
        // still queued will find it claimed and return.
        if (folder.prefetch && !folder.prefetch->claim()) {
            Prefetch& slot = *folder.prefetch;
            slot.wait();
            // The size has to be read before the move on the next line empties the vector.
            prefetch_entries_->fetch_sub(slot.entries.size());
            listing = std::move(slot.entries);
            error = slot.error;
            self = std::move(slot.self);
            status = slot.status;
            return slot.ok;
        }
        return list_directory_in(folder.parent, folder.name, folder.path, listing,
                                 ListingDetail::types, &error,
                                 folder.depth < FOLDER_HANDLE_DEPTH_LIMIT ? &self : nullptr,
                                 with_space_ ? &status : nullptr);
    }

    void visit(const WalkFolder& folder) {
        // Shared rather than local because the marker cache is given the same listing, which saves
        // it from listing this folder again.
        auto listing = std::make_shared<std::vector<DirEntry>>();
        int error = 0;
        SharedFolder self;
        FileStatus status;
        if (!list_folder(folder, *listing, error, self, status)) {
            // Skipped; only counted, so the caller can say how much it could not read.
            if (listing_error_is_unreadable(error)) {
                ++stats_.unreadable_folders;
                // Recorded apart from the counter, so the caller can tell an unreadable root from
                // a tree without finds.
                if (folder.depth == 0) stats_.root_unreadable = true;
            }
            return;
        }
        check_cancel(&cancel_);

        if (folder.depth > 0) {
            const std::string name = path_name_text(folder.path);
            const std::string lower = lower_name(name);
            // Total length less the name and the closing separator: "\home\app\" has 10
            // characters, so 10 - 3 - 1 = 6, the length of "\home\".
            const std::size_t parent_len = folder.scan_text.size() - lower.size() - 1;
            if (excluded(lower, folder.resolved)) return;
            if (root_is_drive_ && folder.depth == 1 &&
                path_is_likely_top_level_installed_app_folder(folder.path, root_)) {
                reporter_.report(folder_counter_,
                                 "Skipping installed app/data folder: " + path_to_text(folder.path),
                                 true);
                return;
            }
            if (installed_app(folder, lower, parent_len)) return;
        }

        ++folder_counter_;
        const bool forced = folder_counter_ % SCAN_PROGRESS_FOLDER_INTERVAL == 0;
        if (reporter_.due(forced)) reporter_.deliver(folder_counter_, path_to_text(folder.path));
        // Has to happen before any rule is tested, since the context tests below ask this cache
        // for the markers of the folder and those above it.
        cache_.enter_walk_folder(folder.depth, folder.resolved, listing);
        if (with_space_) enter_activity(folder, status, *listing);

        // Sub-folder filter.
        std::vector<Child> subfolders;
        std::vector<const DirEntry*> others;
        for (const auto& e : *listing) {
            // A link to a folder is sorted in here so that it is not tested as a file; the link
            // test below then drops it.
            const bool is_dir =
                e.type == EntryType::directory || (e.is_link && e.link_to_directory);
            if (!is_dir) {
                others.push_back(&e);
                continue;
            }
            std::string name = path_to_text(fs::path(e.name));
            std::string lower = lower_name(name);
            // The name lookup comes first because it needs no paths; everything after it uses the
            // child's derived texts.
            if (skip_names_.count(lower)) continue;
            WalkFolder c = child_of(folder, e, lower, self);
            if (excluded(lower, c.resolved)) continue;
            if (scandir_entry_is_symlink_or_junction(e)) continue;
            if (system_or_appdata(c.resolved, lower)) continue;
            if (root_is_drive_ && folder.depth == 0 &&
                path_is_likely_top_level_installed_app_folder(c.path, root_)) {
                continue;
            }
            if (installed_app(c, lower, folder.scan_text.size())) continue;
            subfolders.push_back({&e, std::move(name), std::move(lower), std::move(c)});
        }

        // Candidate folders: a match is sized and never entered.
        std::vector<WalkFolder> enter;
        enter.reserve(subfolders.size());
        for (auto& sub : subfolders) {
            const CleanupRule* rule = first_rule_after_guards(
                dir_index(), false, sub.name, sub.folder.resolved, enabled_, cache_);
            std::optional<CleanupRule> custom;
            // Custom names are tried only when no catalogue rule matched, so a catalogue rule wins
            // over a custom target of the same name.
            if (rule == nullptr && !custom_lower_.empty() &&
                custom_lower_.count(unicode_lower(sub.name))) {
                custom = custom_target_rule_for_path(sub.folder.resolved, custom_names_, &cache_);
                // rule now points into the optional above, which lasts until the end of this turn
                // of the loop.
                if (custom) rule = &*custom;
            }
            if (rule == nullptr) {
                enter.push_back(std::move(sub.folder));
                continue;
            }
            const std::string key = path_to_text(sub.folder.resolved);
            // A resolved path already in the results is not reported again, and its contents are
            // not entered either.
            if (seen_.count(key)) continue;
            const std::string sub_text = path_to_text(sub.folder.path);
            reporter_.report(folder_counter_, sub_text + " (sizing candidate contents)", true);
            const std::uint64_t count_at_find = folder_counter_;
            if (pool_) {
                // Sized beside the walk; the result keeps the place the walk found it at.
                auto job = std::make_unique<SizingJob>();
                job->path = sub.folder.path;
                job->key = key;
                job->rule = *rule;
                job->slot = results_.size();
                note_project(results_.size());
                // An empty item holds the place, so later finds get the following slots while this
                // one is being sized.
                results_.emplace_back();
                seen_.insert(key);
                // The job object sits behind a unique_ptr, so this pointer stays valid when jobs_
                // grows.
                SizingJob* raw = job.get();
                jobs_.push_back(std::move(job));
                // Submitted last, because the job may start at once and a full queue makes this
                // thread run the oldest waiting one here.
                pool_->submit([this, raw, count_at_find] { run_job(*raw, count_at_find); });
                reporter_.report(folder_counter_, path_to_text(folder.path), true);
                continue;
            }
            ProgressCallback nested;
            if (reporter_.active()) {
                nested = [this, count_at_find](std::uint64_t inspected, const std::string& text) {
                    if (reporter_.due(false)) {
                        reporter_.deliver(
                            count_at_find,
                            text + " (sizing " + format_count(inspected) + " nested entries)");
                    }
                };
            }
            try {
                CleanupItem item = sized_item(sub.folder.path, key, *rule, &cancel_, nested, clock_,
                                              &stats_.unreadable_folders, with_space_);
                reporter_.report(folder_counter_, path_to_text(folder.path), true);
                // The key, the note and the item are added only after sizing has succeeded, so a
                // failure leaves no half-made result behind.
                seen_.insert(key);
                note_project(results_.size());
                results_.push_back(std::move(item));
            } catch (const ScanCancelled&) {
                // Must be caught before the catch-all, which would otherwise swallow the
                // cancellation and let the walk go on.
                throw;
            } catch (...) {
                // Left out, and its sub-tree is not entered.
            }
        }

        // Files of this folder.
        for (const DirEntry* e : others) {
            check_cancel(&cancel_);
            ++file_counter_;
            const bool file_forced = file_counter_ % SCAN_PROGRESS_FILE_INTERVAL == 0;
            if (reporter_.due(file_forced)) {
                reporter_.deliver(folder_counter_, path_to_text(folder.path) + " (" +
                                                       format_count(file_counter_) +
                                                       " files checked)");
            }
            const std::string name = path_to_text(fs::path(e->name));
            const std::string lower = lower_name(name);
            const fs::path resolved = folder.resolved / fs::path(e->name);
            // The same filters as for sub-folders, except for skipped names and drive-level app
            // folders, which concern folders only. Links are dropped before any rule could see
            // them.
            if (excluded(lower, resolved)) continue;
            if (scandir_entry_is_symlink_or_junction(*e)) continue;
            if (system_or_appdata(resolved, lower)) continue;
            // Does the work of installed_app without building a WalkFolder for every file.
            if (lower_name_is_library_segment(lower) ||
                padded_scan_text_matches_installed_pattern(folder.scan_text + lower + "\\",
                                                           folder.scan_text.size())) {
                continue;
            }
            const CleanupRule* rule =
                first_rule_after_guards(file_index(), true, name, resolved, enabled_, cache_);
            if (rule == nullptr) continue;
            const std::string key = path_to_text(resolved);
            if (seen_.count(key)) continue;
            try {
                // Files are sized right here even when there is a pool, since this needs one
                // status read and no walk.
                CleanupItem item = file_item(join_walk_path(folder.path, fs::path(e->name)), key,
                                             *rule, with_space_);
                seen_.insert(key);
                note_project(results_.size());
                results_.push_back(std::move(item));
            } catch (...) {
            }
        }

        // Pushed in reverse so that the first sub-folder is popped first: a, b, c go on as c, b,
        // a, and the whole tree below a is visited before b.
        for (auto it = enter.rbegin(); it != enter.rend(); ++it) stack_.push_back(std::move(*it));
    }

    fs::path root_;
    // This set and the cancel flag below belong to the caller and have to outlive the walker.
    const std::set<std::string>& enabled_;
    const CancelFlag& cancel_;
    Reporter reporter_;
    MonotonicClock clock_;
    std::vector<std::string> custom_names_;
    std::unordered_set<std::string> custom_lower_;
    CompiledExclusions exclusions_;
    std::unordered_set<std::string> skip_names_;
    bool root_is_drive_ = false;

    std::vector<WalkFolder> stack_;
    std::vector<CleanupItem> results_;
    // Resolved paths of the results so far, for files and folders together.
    std::unordered_set<std::string> seen_;
    std::uint64_t folder_counter_ = 0;
    std::uint64_t file_counter_ = 0;
    FolderMarkerCache cache_;
    ScanStats stats_;
    bool with_space_ = true;
    ProjectActivity activity_;

    // Raised by the destructor, which also runs when a cancellation leaves run by exception while
    // jobs are still sizing.
    std::atomic<bool> abort_{false};
    std::thread::id walker_thread_;
    NestedReport nested_report_;
    std::vector<std::unique_ptr<SizingJob>> jobs_;
    // Last member: destroyed first, so no job outlives what it uses.
    std::unique_ptr<TaskPool> pool_;
    std::size_t prefetch_ahead_ = 0;
    std::size_t prefetch_outstanding_ = 0;
    std::vector<WalkFolder*> prefetch_batch_;  // reused by every call of prefetch_next
    // Entries of listings made ahead and not yet taken; shared with the listing jobs.
    std::shared_ptr<std::atomic<std::size_t>> prefetch_entries_ =
        std::make_shared<std::atomic<std::size_t>>(0);
    // Tested before a listing is queued, so listings already under way can take the total above
    // 65536 entries.
    static constexpr std::size_t PREFETCH_ENTRY_LIMIT = 1 << 16;
};

}  // namespace

std::vector<CleanupItem> scan_for_cleanup_items(const fs::path& root,
                                                const std::set<std::string>& enabled,
                                                const CancelFlag& cancel,
                                                const ProgressCallback& progress,
                                                const ScanOptions& options) {
    Walker walker(normalize_root_path(expand_user(root)), enabled, cancel, progress, options);
    auto items = walker.run();
    // Copied only when run returns; after a cancelled or refused scan the caller's stats are left
    // as they were.
    if (options.stats != nullptr) *options.stats = walker.stats();
    return items;
}

}  // namespace clearvane
