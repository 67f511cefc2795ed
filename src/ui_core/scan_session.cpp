/*
 * Runs a workspace scan on a worker thread and brings its progress and its end back to the
 * user-interface thread as messages on the link. plan_scan turns the typed text and the settings
 * into a request, and start() moves that request into the worker, which shares only the cancel
 * flag and the link with the session. However the walk ends, the worker posts one ScanOutcome, and
 * handling that message is what makes the session free for the next scan. scan_complete_status and
 * log_scan_event then describe the resulting items.
 */
#include "ui_core/scan_session.hpp"

#include <atomic>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/guards.hpp"
#include "scanner/scan_errors.hpp"
#include "storage/activity_log.hpp"
#include "ui_core/settings_store.hpp"
#include "ui_core/worker_channel.hpp"

namespace clearvane::ui {

// Held apart from the session so that messages can refer to it weakly: once the session is gone,
// lock() yields null and a message still queued does nothing.
struct ScanSession::State {
    bool running = false;
    // Null until the first start(), hence the checks before it is used. The worker holds a share
    // too, so the flag stays valid for as long as the walk reads it.
    std::shared_ptr<std::atomic<bool>> cancel;
    ProgressHandler on_progress;
    FinishHandler on_finished;
};

ScanSession::ScanSession(std::shared_ptr<WorkerLink> link)
    : state_(std::make_shared<State>()), link_(std::move(link)) {
    scan_ = [](const std::filesystem::path& root, const std::set<std::string>& keys,
               const CancelFlag& cancel, const ProgressCallback& progress,
               const ScanOptions& options) {
        return scan_for_cleanup_items(root, keys, cancel, progress, options);
    };
}

ScanSession::~ScanSession() {
    // A running worker sees the flag and ends; it holds only its own copies.
    if (state_->cancel) state_->cancel->store(true);
}

// start() copies the function into the worker, so a replacement applies from the next scan on.
void ScanSession::set_scan_function(ScanFunction scan) {
    scan_ = std::move(scan);
}

// Looked up when a message is handled, not when the scan starts, so a handler set during a scan
// receives the reports still to come.
void ScanSession::on_progress(ProgressHandler handler) {
    state_->on_progress = std::move(handler);
}

void ScanSession::on_finished(FinishHandler handler) {
    state_->on_finished = std::move(handler);
}

bool ScanSession::running() const {
    return state_->running;
}

// Only raises the flag; running() stays true until the outcome message is handled, so a start()
// right after this still returns false.
void ScanSession::cancel() {
    if (state_->cancel) state_->cancel->store(true);
}

bool ScanSession::start(ScanRequest request) {
    if (state_->running) return false;
    state_->running = true;
    // A fresh flag per scan: a cancelled worker that is still unwinding keeps its own.
    state_->cancel = std::make_shared<std::atomic<bool>>(false);
    const std::weak_ptr<State> weak = state_;

    // Wraps an outcome in the message that will deliver it. The inner lambda is mutable so that
    // the item list can be moved on to the handler instead of copied.
    auto finish = [weak](ScanOutcome outcome) {
        return [weak, outcome = std::move(outcome)]() mutable {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) return;
            // Cleared before the handler is called, so that the handler may itself start another
            // scan.
            state->running = false;
            if (state->on_finished) state->on_finished(std::move(outcome));
        };
    };

    threads_.start([request = std::move(request), scan = scan_, link = link_,
                    cancel = state_->cancel, weak, finish]() mutable {
        // The walk may report every 25 folders; at most one report waits for the
        // user-interface thread, and it is the newest.
        auto progress = [&link, weak](std::uint64_t folders, const std::string& current) {
            // The message takes its own copy of the folder text, because the reference passed in
            // need not outlast this call.
            link->post_latest("progress", [weak, folders, current] {
                const std::shared_ptr<State> state = weak.lock();
                if (state && state->on_progress) state->on_progress(folders, current);
            });
        };
        ScanOutcome outcome;
        std::string kind = "scan_done";
        try {
            ScanStats stats;
            // The request's options are copied to point them at the local stats. That object ends
            // with the try block, so its count is read inside; after a cancel or failure the
            // outcome keeps 0.
            ScanOptions options = request.options;
            options.stats = &stats;
            outcome.items = scan(request.root, request.rule_keys, *cancel, progress, options);
            outcome.unreadable_folders = stats.unreadable_folders;
        } catch (const ScanCancelled&) {
            // This handler comes before the general ones, which would otherwise report a cancelled
            // scan as a failure.
            outcome.kind = ScanOutcome::Kind::cancelled;
            kind = "scan_cancelled";
        } catch (const std::exception& error) {
            outcome.kind = ScanOutcome::Kind::failed;
            outcome.message = error.what();
            kind = "scan_error";
        } catch (...) {
            // Catches what is not a std::exception as well: if it escaped, no outcome would be
            // posted and running() would stay true.
            outcome.kind = ScanOutcome::Kind::failed;
            outcome.message = "Unknown error";
            kind = "scan_error";
        }
        link->post(kind, finish(std::move(outcome)));
    });
    return true;
}

// Blanks inside the quotes survive, since trimming comes first: a quoted " a " keeps its blanks
// and loses only the quotes. Text made up of nothing but quotes ends up empty.
std::string strip_workspace_text(const std::string& text) {
    // Blanks first, then any surrounding double quotes.
    std::string value = trim_space(text);
    while (!value.empty() && value.front() == '"') value.erase(value.begin());
    while (!value.empty() && value.back() == '"') value.pop_back();
    return value;
}

ScanPlan plan_scan(const std::string& workspace_text, const SettingsStore& store) {
    namespace fs = std::filesystem;
    ScanPlan plan;
    const std::string text = strip_workspace_text(workspace_text);
    // Blank text means the current folder, with "." left as the root when the current folder
    // cannot be determined.
    fs::path root = text.empty() ? fs::path(".") : expand_user(path_from_text(text));
    if (text.empty()) {
        std::error_code error;
        const fs::path cwd = fs::current_path(error);
        if (!error) root = cwd;
    }
    plan.request.root = root;
    try {
        validate_scan_root(root);
    } catch (const std::exception& error) {
        // Returns with the later fields at their defaults, so no_categories says nothing about the
        // settings here; look at the refusal first.
        plan.refusal = error.what();
        return plan;
    }
    plan.whole_drive = is_windows_drive_root(root);
    plan.request.rule_keys = store.enabled_rule_keys();
    plan.no_categories = plan.request.rule_keys.empty();
    plan.request.options = store.scan_options();
    return plan;
}

WorkspaceToSave workspace_to_save(const std::string& workspace_text) {
    namespace fs = std::filesystem;
    WorkspaceToSave result;
    const std::string text = strip_workspace_text(workspace_text);
    if (text.empty()) return result;
    // The typed text is set as the answer before anything can throw, so the handler at the end has
    // nothing left to do.
    result.kind = WorkspaceToSave::Kind::folder;
    result.path = text;
    try {
        const fs::path path = expand_user(path_from_text(text));
        std::error_code error;
        const bool is_folder = fs::is_directory(path, error);
        // A path that is missing, or runs through a file, goes on to not_a_folder. Any other
        // error, such as denied access, is thrown to the handler below, which keeps the typed
        // text.
        if (error && error != std::errc::no_such_file_or_directory &&
            error != std::errc::not_a_directory) {
            throw fs::filesystem_error("examine", path, error);
        }
        if (!is_folder) {
            result.kind = WorkspaceToSave::Kind::not_a_folder;
            return result;
        }
        // "/home/me/work/../docs/" is normalised to "/home/me/docs/" and then loses its last
        // separator. The length test leaves a lone "/" intact.
        std::string normal = path_to_text(path.lexically_normal());
        while (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\')) {
            normal.pop_back();
        }
        result.path = normal;
    } catch (const std::exception&) {
        // A path that cannot be examined is kept as typed.
    }
    return result;
}

std::string scan_complete_status(const std::vector<CleanupItem>& items,
                                 std::uint64_t unreadable_folders) {
    // The two counts at the end add a sentence only when they are not zero, so a scan without such
    // findings gives the first sentence alone.
    const ItemSummary summary = summarize(items);
    std::string status = "Scan complete. Found " + format_count(summary.count) +
                         " cleanup candidates totaling " +
                         format_bytes_unsigned(summary.total_bytes) + ".";
    if (summary.long_path_warnings != 0) {
        status += " " + format_count(summary.long_path_warnings) + " long-path warning(s) flagged.";
    }
    if (unreadable_folders != 0) {
        status += " " + format_count(unreadable_folders) + " folders could not be read.";
    }
    return status;
}

void log_scan_event(const std::string& root, const UserSettings& settings,
                    const std::vector<CleanupItem>& items) {
    const ItemSummary summary = summarize(items);
    // The ordered variant keeps the keys in the order they are assigned below.
    nlohmann::ordered_json payload;
    payload["root"] = root;
    payload["scan_mode"] = scan_mode_text(settings.scan_mode);
    payload["items_found"] = summary.count;
    payload["bytes_found"] = summary.total_bytes;
    payload["long_path_warnings"] = summary.long_path_warnings;
    payload["custom_targets_enabled"] = settings.custom_targets_enabled;
    // Recorded whether or not custom targets are switched on, so read the names together with
    // custom_targets_enabled.
    payload["custom_target_names"] = normalize_custom_target_names(settings.custom_target_names);
    payload["exclude_entries"] = normalize_exclusion_entries(settings.exclude_entries);
    log_event(EventKind::scan, payload);
}

}  // namespace clearvane::ui
