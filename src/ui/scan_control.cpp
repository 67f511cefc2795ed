#include <exception>
#include <filesystem>
#include <thread>
#include <typeinfo>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/scan_modes.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/guards.hpp"
#include "scanner/scan_errors.hpp"
#include "scanner/walk.hpp"
#include "storage/activity_log.hpp"
#include "ui/crash_handler.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"

namespace clearvane::ui {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Blanks first, then any surrounding double quotes.
std::string strip_workspace_text(const std::string& text) {
    std::string value = trim_space(text);
    while (!value.empty() && value.front() == '"') value.erase(value.begin());
    while (!value.empty() && value.back() == '"') value.pop_back();
    return value;
}

QueueMessage make_message(std::string kind, std::string text = {}) {
    QueueMessage message;
    message.kind = std::move(kind);
    message.text = std::move(text);
    return message;
}

}  // namespace

void ClearvaneApp::_browse() {
    QString start = scan_root_entry_->text();
    if (start.trimmed().isEmpty()) start = qtext(path_to_text(home_dir()));
    const QString chosen = dialogs_->choose_folder(this, start);
    if (!chosen.isEmpty()) scan_root_entry_->setText(chosen);
}

void ClearvaneApp::_refresh_saved_workspace_combo() {
    saved_workspaces = normalize_saved_workspaces(saved_workspaces);
    const QString current = saved_workspace_combo_->currentText();
    const QSignalBlocker block(saved_workspace_combo_);
    saved_workspace_combo_->clear();
    for (const std::string& path : saved_workspaces) saved_workspace_combo_->addItem(qtext(path));
    saved_workspace_combo_->setCurrentIndex(saved_workspace_combo_->findText(current));
}

void ClearvaneApp::_on_saved_workspace_selected() {
    const QString choice = saved_workspace_combo_->currentText().trimmed();
    if (choice.isEmpty()) return;
    scan_root_entry_->setText(choice);
    set_status(QStringLiteral("Workspace set to saved location: ") + choice);
}

void ClearvaneApp::_save_current_workspace() {
    const std::string text = strip_workspace_text(scan_root_entry_->text().toStdString());
    if (text.empty()) {
        dialogs_->show_info(this, QStringLiteral("Choose a workspace path first."));
        return;
    }
    std::string normal = text;
    try {
        const std::filesystem::path path = expand_user(path_from_text(text));
        std::error_code error;
        const bool is_folder = std::filesystem::is_directory(path, error);
        if (error && error != std::errc::no_such_file_or_directory &&
            error != std::errc::not_a_directory) {
            throw std::filesystem::filesystem_error("examine", path, error);
        }
        if (!is_folder) {
            dialogs_->show_warning(
                this, QStringLiteral("Save a folder that exists so it can be scanned later."));
            return;
        }
        normal = path_to_text(path.lexically_normal());
        while (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\')) {
            normal.pop_back();
        }
    } catch (const std::exception&) {
        normal = text;  // a path that cannot be examined is kept as typed
    }
    std::vector<std::string> updated = {normal};
    updated.insert(updated.end(), saved_workspaces.begin(), saved_workspaces.end());
    saved_workspaces = normalize_saved_workspaces(updated);
    _refresh_saved_workspace_combo();
    saved_workspace_combo_->setCurrentText(qtext(saved_workspaces.front()));
    if (!_save_settings_reporting()) return;
    set_status(QStringLiteral("Workspace saved for quick access."));
}

void ClearvaneApp::_remove_selected_workspace() {
    const std::string choice = saved_workspace_combo_->currentText().trimmed().toStdString();
    if (choice.empty()) {
        dialogs_->show_info(this, QStringLiteral("Choose a saved workspace to remove."));
        return;
    }
    std::erase_if(saved_workspaces,
                  [&](const std::string& entry) { return same_workspace(entry, choice); });
    saved_workspace_combo_->setCurrentIndex(-1);
    _refresh_saved_workspace_combo();
    if (!_save_settings_reporting()) return;
    set_status(QStringLiteral("Saved workspace removed. No files were changed."));
}

void ClearvaneApp::_exclude_selected_path() {
    const CleanupItem* item = _highlighted_item_for_action();
    if (item == nullptr) return;
    const QString question = QStringLiteral("Exclude this path from future scans?\n\n") +
                             qtext(item->path) +
                             QStringLiteral(
                                 "\n\nThis only changes Clearvane scan settings. It "
                                 "does not move or delete anything.");
    if (!dialogs_->ask_yes_no(this, question)) return;
    // The path as it is: a "," or ";" in it is part of the name, not a list separator.
    std::vector<std::string> entries = exclude_entries;
    entries.push_back(item->path);
    exclude_entries = normalize_exclusion_entries(entries);
    if (!_save_settings_reporting()) return;
    set_status(QStringLiteral("Exclusion added. Run a new scan to apply it."));
}

QString ClearvaneApp::_scan_mode_description_text() const {
    const std::string mode = normalize_scan_mode(scan_mode());
    if (mode != SCAN_MODE_CUSTOM) return qtext(SCAN_MODE_DESCRIPTIONS().at(mode));
    QStringList phrases;
    if (include_low) phrases << QStringLiteral("generated caches, reports, and metadata");
    if (include_review) phrases << QStringLiteral("rebuildable dependencies/build output");
    if (include_caution) phrases << QStringLiteral("advanced/caution categories");
    if (phrases.isEmpty()) {
        return QStringLiteral(
            "Custom: no active categories selected yet. Open Customize scan to "
            "choose what Clearvane should look for.");
    }
    return QStringLiteral("Custom: scanning ") + phrases.join(QStringLiteral(", ")) +
           QStringLiteral(".");
}

void ClearvaneApp::_apply_scan_mode_preset(const std::string& mode) {
    const auto& presets = SCAN_MODE_PRESETS();
    const auto found = presets.find(normalize_scan_mode(mode));
    if (found == presets.end()) return;
    include_low = found->second.include_low;
    include_review = found->second.include_review;
    include_caution = found->second.include_caution;
    auto_select_low = false;
}

void ClearvaneApp::_update_scan_mode_ui() {
    scan_mode_description_->setText(_scan_mode_description_text());
}

void ClearvaneApp::_on_scan_mode_changed() {
    const std::string mode = normalize_scan_mode(scan_mode());
    {
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentText(qtext(mode));
    }
    if (mode != SCAN_MODE_CUSTOM) _apply_scan_mode_preset(mode);
    _update_scan_mode_ui();
    set_status(QStringLiteral("Scan mode set to ") + qtext(mode) +
               QStringLiteral(". Scanning still only reads files until you approve cleanup."));
    _save_settings_reporting();
}

void ClearvaneApp::_set_custom_scan_options(bool low, bool review, bool caution) {
    include_low = low;
    include_review = review;
    include_caution = caution;
    auto_select_low = false;
    {
        const QSignalBlocker block(scan_mode_combo_);
        scan_mode_combo_->setCurrentText(qtext(SCAN_MODE_CUSTOM));
    }
    _update_scan_mode_ui();
    _save_settings_reporting();
    _apply_filter();
    set_status(QStringLiteral("Custom scan settings saved."));
}

std::set<std::string> ClearvaneApp::_enabled_rule_keys() const {
    ScanScope scope;
    scope.mode = parse_scan_mode(scan_mode());
    scope.include_low = include_low;
    scope.include_review = include_review;
    scope.include_caution = include_caution;
    return enabled_rule_keys_for_scope(scope, disabled_builtin_rule_keys);
}

bool ClearvaneApp::scan_running() const {
    return scan_thread_ && scan_thread_->load();
}

void ClearvaneApp::_start_scan() {
    if (scan_running()) return;
    const std::string text = strip_workspace_text(scan_root_entry_->text().toStdString());
    std::filesystem::path root =
        text.empty() ? std::filesystem::path(".") : expand_user(path_from_text(text));
    if (text.empty()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (!error) root = cwd;
    }
    try {
        validate_scan_root(root);
    } catch (const std::exception& error) {
        dialogs_->show_error(this,
                             QStringLiteral("Cannot scan this folder:\n\n") + qtext(error.what()));
        return;
    }
    if (is_windows_drive_root(root)) {
        const QString question = QStringLiteral(
            "You selected an entire drive. This can take a long time and may show more "
            "review-needed candidates.\n\nThis is useful for a dedicated development drive, but "
            "scanning a Projects folder is still safer. Clearvane skips common system folders plus "
            "known installed app, game-library, packaged-app, and SDK/toolchain paths such as "
            "Steam/Epic/GOG/Xbox/Riot-style libraries when detected. It also skips top-level "
            "folders that look like installed application data roots when scanning an entire "
            "drive, but it cannot promise to identify every possible game or application folder, "
            "so review results carefully.\n\nContinue with the whole-drive scan?");
        if (!dialogs_->ask_yes_no(this, question)) return;
    }
    const std::set<std::string> keys = _enabled_rule_keys();
    if (keys.empty()) {
        dialogs_->show_info(this, QStringLiteral("Select at least one scan category."));
        return;
    }
    ScanOptions options;
    if (custom_targets_enabled) options.custom_target_names = custom_target_names;
    options.exclusion_entries = exclude_entries;
    if (!_save_settings_reporting()) return;

    _clear_results();
    last_scan_root_ = path_to_text(root);
    // A fresh flag per scan: a cancelled worker that is still unwinding keeps its own.
    cancel_event_ = std::make_shared<std::atomic<bool>>(false);
    _set_scanning(true);
    cleanup_button_->setEnabled(false);
    set_status(QStringLiteral(
        "Scanning... no files are being changed. Review and preview come before cleanup."));
    summary_label_->setText(QStringLiteral("Scanning..."));
    summary_generation_ = UINT64_MAX;  // the next refresh rewrites the summary

    auto running = std::make_shared<std::atomic<bool>>(true);
    scan_thread_ = running;
    ScanFunction scan = scan_function_;
    if (!scan) {
        scan = [](const std::filesystem::path& path, const std::set<std::string>& rule_keys,
                  const CancelFlag& cancel, const ProgressCallback& progress,
                  const ScanOptions& scan_options) {
            return scan_for_cleanup_items(path, rule_keys, cancel, progress, scan_options);
        };
    }
    std::thread worker(
        [root, keys, options, scan, cancel = cancel_event_, queue = result_queue_, running]() {
            try {
                auto progress = [&queue](std::uint64_t count, const std::string& current) {
                    QueueMessage message;
                    message.kind = "progress";
                    message.count = count;
                    message.text = current;
                    queue->put(std::move(message));
                };
                QueueMessage done;
                done.kind = "scan_done";
                ScanStats stats;
                ScanOptions run_options = options;
                run_options.stats = &stats;
                done.items = scan(root, keys, *cancel, progress, run_options);
                done.count = stats.unreadable_folders;
                queue->put(std::move(done));
            } catch (const ScanCancelled&) {
                queue->put(make_message("scan_cancelled"));
            } catch (const std::exception& error) {
                queue->put(make_message("scan_error", error.what()));
            } catch (...) {
                queue->put(make_message("scan_error", "Unknown error"));
            }
            running->store(false);
        });
    // The worker never keeps the process alive; it shares only copies and the queue.
    worker.detach();
}

void ClearvaneApp::_set_scanning(bool scanning) {
    // A cleanup run keeps "Scan workspace" disabled and the activity bar moving until it ends.
    scan_button_->setEnabled(!scanning && !_cleanup_running());
    cancel_button_->setEnabled(scanning);
    if (scanning || _cleanup_running()) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
}

void ClearvaneApp::_cancel_scan() {
    cancel_event_->store(true);
    set_status(QStringLiteral("Cancelling scan..."));
}

void ClearvaneApp::_clear_results() {
    model_->clear();
    detail_label_->setText(INITIAL_DETAIL);
    _refresh_summary();
}

void ClearvaneApp::register_queue_handler(const std::string& kind, QueueHandler handler) {
    queue_handlers_[kind] = std::move(handler);
}

void ClearvaneApp::_process_queue() {
    while (std::optional<QueueMessage> message = result_queue_->take()) {
        const std::string kind = message->kind;
        try {
            if (auto custom = queue_handlers_.find(kind); custom != queue_handlers_.end()) {
                custom->second(*message);
            } else if (kind == "progress") {
                set_status(QStringLiteral("Scanning... ") + qtext(format_count(message->count)) +
                           QStringLiteral(" folders checked. Current: ") + qtext(message->text));
            } else if (kind == "scan_done") {
                _finish_scan(std::move(message->items), message->count);
            } else if (kind == "scan_cancelled") {
                _finish_cancelled();
            } else if (kind == "scan_error") {
                _finish_error(message->text);
            } else {
                std::string event = message->describe();
                if (event.size() > 500) event.resize(500);
                log_event("queue_unknown_event", {{"kind", kind}, {"event", event}});
            }
        } catch (const std::exception& error) {
            _handle_dispatch_failure(kind, exception_type_name(error), error.what());
        } catch (...) {
            _handle_dispatch_failure(kind, "unknown exception", "");
        }
    }
    poll_timer_.start();
}

void ClearvaneApp::_handle_dispatch_failure(const std::string& kind, const std::string& type_name,
                                            const std::string& message) {
    log_queue_dispatch_error(current_stack_trace() + type_name + ": " + message + "\n");
    log_event("queue_dispatch_error", {{"kind", kind}, {"error", message}});
    set_status(QStringLiteral("Internal error processing '") + qtext(kind) +
               QStringLiteral("'. See the crash log and Activity Log."));
}

void ClearvaneApp::_finish_scan(std::vector<CleanupItem> items, std::uint64_t unreadable_folders) {
    _set_scanning(false);
    for (CleanupItem& item : items) item.selected = false;
    const ItemSummary tally = summarize(items);
    const std::uint64_t total = tally.total_bytes;
    const std::uint64_t warnings = tally.long_path_warnings;
    const std::size_t count = items.size();
    model_->set_items(std::move(items));
    QString status = QStringLiteral("Scan complete. Found ") + qtext(format_count(count)) +
                     QStringLiteral(" cleanup candidates totaling ") +
                     qtext(format_bytes_unsigned(total)) + QStringLiteral(".");
    if (warnings != 0) {
        status += QStringLiteral(" ") + qtext(format_count(warnings)) +
                  QStringLiteral(" long-path warning(s) flagged.");
    }
    if (unreadable_folders != 0) {
        status += QStringLiteral(" ") + qtext(format_count(unreadable_folders)) +
                  QStringLiteral(" folders could not be read.");
    }
    set_status(status);
    _apply_filter();
    _log_scan_event();
}

void ClearvaneApp::_log_scan_event() {
    const ItemSummary tally = summarize(std::as_const(*model_).items());
    const std::uint64_t total = tally.total_bytes;
    const std::uint64_t warnings = tally.long_path_warnings;
    nlohmann::ordered_json payload;
    payload["root"] = scan_root_entry_->text().toStdString();
    payload["scan_mode"] = scan_mode();
    payload["items_found"] = all_items().size();
    payload["bytes_found"] = total;
    payload["long_path_warnings"] = warnings;
    payload["custom_targets_enabled"] = custom_targets_enabled;
    payload["custom_target_names"] = normalize_custom_target_names(custom_target_names);
    payload["exclude_entries"] = normalize_exclusion_entries(exclude_entries);
    log_event("scan", payload);
}

void ClearvaneApp::_finish_cancelled() {
    _set_scanning(false);
    set_status(QStringLiteral("Scan cancelled. No files were changed."));
    _refresh_summary();
}

void ClearvaneApp::_finish_error(const std::string& message) {
    _set_scanning(false);
    set_status(QStringLiteral("Scan failed. No files were changed."));
    log_event("scan_error",
              {{"root", scan_root_entry_->text().toStdString()}, {"message", message}});
    dialogs_->show_error(this, QStringLiteral("Scan failed:\n\n") + qtext(message) +
                                   QStringLiteral("\n\nNo files were changed. Try a narrower "
                                                  "workspace, add an exclusion, or export a "
                                                  "support bundle if this repeats."));
    _refresh_summary();
}

}  // namespace clearvane::ui
