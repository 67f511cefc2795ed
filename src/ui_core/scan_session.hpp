#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "scanner/walk.hpp"
#include "storage/settings.hpp"
#include "ui_core/worker_threads.hpp"

namespace clearvane::ui {

class SettingsStore;
class WorkerLink;

// What one scan looks at; copies, so the worker shares nothing with the window.
struct ScanRequest {
    std::filesystem::path root;
    std::set<std::string> rule_keys;
    ScanOptions options;
};

// What "Scan workspace" does with the workspace field's text and the settings. The window
// asks its questions in this order: a refused root, then a whole drive, then categories.
struct ScanPlan {
    std::string refusal;         // not empty: the guard's message; nothing is scanned
    bool whole_drive = false;    // the root is a whole drive: ask before scanning
    bool no_categories = false;  // the settings enable no rule
    ScanRequest request;
};
ScanPlan plan_scan(const std::string& workspace_text, const SettingsStore& store);

// The workspace field's text without surrounding blanks and double quotes.
std::string strip_workspace_text(const std::string& text);

// What "Save workspace" stores for the workspace field's text.
struct WorkspaceToSave {
    enum class Kind { empty, not_a_folder, folder };
    Kind kind = Kind::empty;
    // folder: the path, "~" expanded, normalised, without a trailing separator; a path
    // that cannot be examined is kept as typed.
    std::string path;
};
WorkspaceToSave workspace_to_save(const std::string& workspace_text);

// How a scan ended.
struct ScanOutcome {
    enum class Kind { done, cancelled, failed };
    Kind kind = Kind::done;
    std::vector<CleanupItem> items;        // done: the candidates, largest first
    std::string message;                   // failed: the failure's message
    std::uint64_t unreadable_folders = 0;  // done: folders the walk could not list
};

// One scan worker at a time: starts it, cancels it and hands its progress and outcome to
// the user-interface thread through the worker channel. Needs no widgets.
class ScanSession {
  public:
    using ScanFunction = std::function<std::vector<CleanupItem>(
        const std::filesystem::path&, const std::set<std::string>&, const CancelFlag&,
        const ProgressCallback&, const ScanOptions&)>;
    using ProgressHandler = std::function<void(std::uint64_t folders, const std::string& current)>;
    using FinishHandler = std::function<void(ScanOutcome)>;

    explicit ScanSession(std::shared_ptr<WorkerLink> link);
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Tests put a controllable walk in place of scan_for_cleanup_items.
    void set_scan_function(ScanFunction scan);
    void on_progress(ProgressHandler handler);
    void on_finished(FinishHandler handler);

    // From the start until its outcome has been handled on the user-interface thread.
    bool running() const;
    // Starts the worker; false (and nothing happens) while a scan runs.
    bool start(ScanRequest request);
    // Asks the walk to stop at its next check; the outcome then reports "cancelled".
    void cancel();

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<WorkerLink> link_;
    ScanFunction scan_;
    // Last, so that the destructor has cancelled the walk before its thread is joined.
    WorkerThreads threads_;
};

// "Scan complete. Found {n} cleanup candidates totaling {size}." with the long-path and
// unreadable-folder suffixes.
std::string scan_complete_status(const std::vector<CleanupItem>& items,
                                 std::uint64_t unreadable_folders = 0);

// The "scan" activity-log event: root is the workspace field's text when the scan ends.
void log_scan_event(const std::string& root, const UserSettings& settings,
                    const std::vector<CleanupItem>& items);

}  // namespace clearvane::ui
