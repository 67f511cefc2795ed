// Times opening the activity log window on a long history: a log of 100,000 events (cleanup
// runs of 40 items each with their preview and summary, scans and exports between them) is
// written to a temporary home folder, then the window is opened until it is shown and
// painted, scrolled to the end and back, and refreshed. The process's resident memory is
// read from /proc/self/status with the window open and at its peak.
// Run with QT_QPA_PLATFORM=offscreen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTableView>

#include "storage/activity_log.hpp"
#include "storage/json_files.hpp"
#include "ui/activity_log_model.hpp"
#include "ui/activity_log_window.hpp"
#include "ui/dialog_service.hpp"
#include "ui/theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

// The index alone decides the row, so equal indexes give identical rows. For i = 100 the path
// holds project-3 (100 % 97) and pkg-100: projects repeat while the package number keeps each path
// distinct.
ordered_json audit_row(std::size_t i) {
    const std::string path = "/home/dev/work/project-" + std::to_string(i % 97) + "/packages/pkg-" +
                             std::to_string(i) + "/node_modules";
    // The sizes agree with the totals in write_log: 40 rows of 50541363 bytes make the 2021654520
    // used there. Change both together.
    return ordered_json{{"path", path},
                        {"category", "Node dependencies"},
                        {"risk", "Review Needed"},
                        {"size", "48.20 MB"},
                        {"size_bytes", 50541363},
                        {"file_count", 4120},
                        {"action", "moved_to_recycle_bin"},
                        {"ok", true},
                        {"result", "moved"},
                        {"note", "Moved to Trash."},
                        {"cleanup_mode", "detailed"},
                        {"status", "moved"}};
}

// Writes `count` records the way log_event writes them.
void write_log(const std::filesystem::path& file, std::size_t count) {
    // Opening for output truncates an existing file, so the log holds only the records written
    // here.
    std::ofstream out(file, std::ios::binary);
    std::size_t written = 0;
    std::size_t item = 0;
    // Drops every record past `count`, so the log ends at exactly that number even in the middle
    // of a cleanup run. The row check in main depends on this.
    auto line = [&](clearvane::EventKind type, const ordered_json& payload) {
        if (written >= count) return;
        out << clearvane::dump_json_line(clearvane::build_event_record(type, payload)) << '\n';
        ++written;
    };
    // A full pass writes 44 records: scan, preview, 40 items, summary and export. For 100,000 that
    // is 2,272 full passes (99,968 records) and a last one that ends after its scan, its preview
    // and 30 items.
    while (written < count) {
        line(clearvane::EventKind::scan, {{"root", "/home/dev/work"},
                                          {"scan_mode", "Recommended"},
                                          {"items_found", 40},
                                          {"bytes_found", 2021654520}});
        ordered_json preview_items = ordered_json::array();
        ordered_json moved = ordered_json::array();
        for (std::size_t i = 0; i < 40; ++i) {
            // Uses item + i without advancing `item`, so the preview, the summary and the single
            // item events of one run describe the same 40 rows.
            preview_items.push_back(audit_row(item + i));
            moved.push_back(audit_row(item + i));
        }
        line(clearvane::EventKind::cleanup_preview, {{"selected_count", 40},
                                                     {"selected_bytes", 2021654520},
                                                     {"preview_items", preview_items}});
        // Only this loop advances `item`, which gives the next pass fresh package numbers.
        for (std::size_t i = 0; i < 40; ++i)
            line(clearvane::EventKind::cleanup_item, audit_row(item++));
        line(clearvane::EventKind::cleanup,
             {{"moved_count", 40},
              {"skipped_count", 0},
              {"blocked_count", 0},
              {"failed_count", 0},
              {"bytes_removed", 2021654520},
              {"cleanup_mode", "detailed"},
              {"manifest_json", "/home/dev/.clearvane/manifests/cleanup_1.json"},
              {"moved_items", moved}});
        line(clearvane::EventKind::scan_report_export,
             {{"path", "/home/dev/report.csv"}, {"rows", 40}});
    }
}

// Answers every question with no or an empty choice and shows nothing, so no dialog can hold up an
// unattended run.
class NoDialogs : public clearvane::ui::DialogService {
  public:
    void present_info(QWidget*, const QString&) override {}
    void present_warning(QWidget*, const QString&) override {}
    void present_error(QWidget*, const QString&) override {}
    bool present_yes_no(QWidget*, const QString&) override { return false; }
    QString present_folder_choice(QWidget*, const QString&) override { return {}; }
    QString present_save_file_choice(QWidget*, const QString&, const QString&,
                                     const QString&) override {
        return {};
    }
    void open_folder(const std::filesystem::path&) override {}
    void open_shell_location(const QString&) override {}
};

// "VmRSS" or "VmHWM" of this process in MB, 0 when the system does not tell.
double memory_mb(const std::string& field) {
    // The kernel lists these fields in kB, hence the division by 1024. The colon is part of the
    // match so that a longer field name with the same beginning is not taken; strtod skips the
    // padding and stops at the unit. "VmRSS:   204800 kB" gives 200.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Measures only what runs inside the action, so callers that want the repaint counted must call
// processEvents in it.
template <typename Action>
double time_ms(Action&& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto home = std::filesystem::temp_directory_path() / "clearvane_activity_bench_home";
    // A run that stops at the row check below leaves its folder behind; clearing it first keeps
    // old files out of the new measurement.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // Must come before the application starts and the log path is asked for, so that whatever
    // looks up HOME finds the scratch folder.
    setenv("HOME", home.c_str(), 1);

    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    write_log(clearvane::activity_log_file(), count);
    std::printf("events: %zu, log size: %.1f MB\n", count,
                static_cast<double>(std::filesystem::file_size(clearvane::activity_log_file())) /
                    1048576.0);

    QWidget main_window;
    main_window.resize(1400, 900);
    main_window.show();
    // Handles the main window's own show and paint now, so they fall neither into the first run's
    // time nor after the memory baseline.
    QCoreApplication::processEvents();
    NoDialogs dialogs;

    std::vector<double> shown_ms, first_rows_ms, all_rows_ms, scroll_ms, refresh_ms, open_mb;
    const double before_mb = memory_mb("VmRSS");
    for (int run = 0; run < runs; ++run) {
        clearvane::ui::ActivityLogWindow* window = nullptr;
        const auto start = Clock::now();
        // All three opening times count from the same start, so they are cumulative and not the
        // lengths of separate phases.
        auto since_start = [&] {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        window = new clearvane::ui::ActivityLogWindow(&main_window, dialogs, {});
        QCoreApplication::processEvents();
        shown_ms.push_back(since_start());
        auto* model = window->model();
        // Also ends when loading finishes without records; otherwise an empty log would keep it
        // turning forever.
        while (model->record_count() == 0 && model->loading()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // One more pass lets the rows that just arrived be painted before the time is taken.
        QCoreApplication::processEvents();
        first_rows_ms.push_back(since_start());
        // Scrolling while older events still arrive.
        QScrollBar* bar = window->table()->verticalScrollBar();
        std::vector<double> jumps;
        // Jumps between the two ends, the top going to the current maximum and any other position
        // going to the top. It may not run at all if loading is already over.
        while (model->loading()) {
            jumps.push_back(time_ms([&] {
                bar->setValue(bar->value() == 0 ? bar->maximum() : 0);
                QCoreApplication::processEvents();
            }));
        }
        // Includes the jumps made above, so this is the loading time under scrolling and not of an
        // idle window.
        all_rows_ms.push_back(since_start());
        // An incomplete load would make the timings meaningless, so the benchmark fails here
        // before it reports any.
        if (model->record_count() != static_cast<int>(count)) {
            std::fprintf(stderr, "expected %zu rows, got %d\n", count, model->record_count());
            return 1;
        }
        for (int step = 0; step < 50; ++step) {
            jumps.push_back(time_ms([&] {
                // Step 0 is the top and step 49 the very end. Multiplying first matters in
                // integers: step / 49 would be 0 for every step but the last.
                bar->setValue(bar->maximum() * step / 49);
                QCoreApplication::processEvents();
            }));
        }
        std::sort(jumps.begin(), jumps.end());
        // Keeps the slowest jump of the run, during loading or after it. The 50 steps above
        // guarantee that there is a last element.
        scroll_ms.push_back(jumps.back());
        // Read before the refresh, so memory used by the second load is not in this figure.
        open_mb.push_back(memory_mb("VmRSS"));
        // The sample covers load() and the event passes until the model stops loading, so rows
        // delivered through the event loop are counted.
        refresh_ms.push_back(time_ms([&] {
            window->load();
            while (model->loading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }));
        // The pass after closing handles pending events before the next run opens its window,
        // which keeps them out of that run's time.
        window->close();
        QCoreApplication::processEvents();
    }
    // Takes a copy, so sorting leaves the caller's samples in order. The median is the element at
    // size / 2: the third of five, or the upper middle one of an even number.
    auto report = [](const char* what, std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        std::printf("%-40s median %7.1f ms, min %7.1f, max %7.1f ms (%zu runs)\n", what,
                    samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
    };
    report("window shown and painted", shown_ms);
    report("newest events on screen", first_rows_ms);
    report("every event loaded", all_rows_ms);
    report("slowest scroll jump + repaint", scroll_ms);
    report("Refresh until every event is loaded", refresh_ms);
    std::sort(open_mb.begin(), open_mb.end());
    // The peak covers the whole life of the process, including writing the log, so it can exceed
    // what the window itself needs.
    std::printf(
        "%-40s %7.1f MB before opening, %7.1f MB with the window open (median), "
        "peak %7.1f MB\n",
        "resident memory of the process", before_mb, open_mb[open_mb.size() / 2],
        memory_mb("VmHWM"));
    std::filesystem::remove_all(home);
    return 0;
}
