// Times the results table with 100,000 candidates: one filter keystroke (a full rebuild of the
// table, summary and chart) and a sort by each column, through the real window.
// Run with QT_QPA_PLATFORM=offscreen; settings go to a temporary home folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>

#include "core/records.hpp"
#include "core/rules.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"
#include "ui_core/results_filter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<clearvane::CleanupItem> make_items(std::size_t count) {
    // The fixed seed gives the same list for the same count and rules, which keeps timings
    // comparable. Adding or moving a draw changes all the values after it.
    std::mt19937_64 random(42);
    const auto& rules = clearvane::RULES();
    const char* projects[] = {"web-shop",  "api-gateway", "ml-pipeline", "mobile-app",
                              "docs-site", "infra-tools", "game-engine", "data-lake"};
    std::vector<clearvane::CleanupItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const clearvane::CleanupRule& rule = rules[random() % rules.size()];
        clearvane::CleanupItem item;
        const std::string name = rule.exact_names.empty() ? rule.key : rule.exact_names.front();
        // Projects and names repeat, but the index makes each path unique, and the path also
        // serves as the id.
        item.path = "/home/dev/work/" + std::string(projects[random() % 8]) + "/packages/pkg-" +
                    std::to_string(i) + "/" + name;
        item.id = item.path;
        item.name = name;
        item.rule_key = rule.key;
        item.category = rule.label;
        item.risk = rule.risk;
        item.item_type = rule.kind;
        // Sizes stay below 536,870,912 bytes (512 MB).
        item.size_bytes = random() % (512ULL << 20);
        item.file_count = random() % 40000;
        // Ages run from -1 to 898 days; the cast comes before the subtraction so that 0 becomes -1
        // and does not wrap around.
        item.age_days = static_cast<std::int64_t>(random() % 900) - 1;
        // Derived from the age so that both columns agree: 10 days gives 1.7e9 - 864,000 =
        // 1,699,136,000.
        item.modified_ts = 1.7e9 - static_cast<double>(item.age_days) * 86400.0;
        item.reason = rule.description;
        item.long_path_warning = random() % 50 == 0;
        if (item.long_path_warning) item.long_path_note = "Some paths exceed 240 characters.";
        // Gives 80 to 279, drawn independently of the warning above, so the two need not match.
        item.longest_path_chars = 80 + random() % 200;
        items.push_back(std::move(item));
    }
    // Largest first, the order in which the scan's results are printed by the command line; equal
    // sizes keep the order they were generated in.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; });
    return items;
}

// The action has to process events itself if the repaint is to count.
template <typename Action>
double time_ms(Action&& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stats {
    double median = 0, min = 0, max = 0;
};

// Works on a copy and needs at least one sample. With an even number the upper middle one is the
// median: the fourth of the six sort samples.
Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const auto home = std::filesystem::temp_directory_path() / "clearvane_ui_bench_home";
    std::filesystem::create_directories(home);
    // Set before the window is built, so that settings looked up through HOME stay in the scratch
    // folder.
    setenv("HOME", home.c_str(), 1);

    QApplication app(argc, argv);
    clearvane::ui::apply_theme(app);
    clearvane::ui::ClearvaneApp window;
    window.show();
    QCoreApplication::processEvents();
    // Hands the made-up items straight to the window, so no scan runs and the disk plays no part
    // in the timings.
    window.finish_scan(make_items(count));
    QCoreApplication::processEvents();

    // Found by object name, so renaming the field in the window breaks this lookup; the same goes
    // for "tree" below.
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("search_entry"));
    // Types and deletes two words. Each text differs from the one before it, also from the last
    // back to the first, since setting an unchanged text would signal no change and time nothing.
    // Three rounds give 60 samples.
    const char* keystrokes[] = {"n", "no", "nod", "node", "node_", "node", "nod", "no", "n", "",
                                "c", "ca", "cac", "cach", "cache", "cach", "cac", "ca", "c", ""};
    std::vector<double> filter_samples;
    for (int round = 0; round < 3; ++round) {
        for (const char* text : keystrokes) {
            filter_samples.push_back(time_ms([&] {
                search->setText(QString::fromLatin1(text));
                QCoreApplication::processEvents();
            }));
        }
    }
    const Stats filter = stats(filter_samples);
    std::printf("items: %zu\n", count);
    std::printf(
        "filter keystroke (full rebuild + summary + chart): median %.1f ms, min %.1f, max %.1f ms "
        "(%zu keystrokes)\n",
        filter.median, filter.min, filter.max, filter_samples.size());

    // The last keystroke left the filter empty, so the sorts below work on all items.
    const QAbstractItemModel* table = window.findChild<QTableView*>("tree")->model();
    for (int column = 0; column < clearvane::ui::COLUMN_COUNT; ++column) {
        const std::string heading =
            table->headerData(column, Qt::Horizontal).toString().toStdString();
        std::vector<double> samples;
        for (int round = 0; round < 6; ++round) {
            // Sorting and the repaint that follows are timed together, as with the keystrokes.
            samples.push_back(time_ms([&] {
                window.sort_by(static_cast<clearvane::ui::Column>(column));
                QCoreApplication::processEvents();
            }));
        }
        const Stats sort = stats(samples);
        std::printf("sort by %-9s median %.1f ms, min %.1f, max %.1f ms\n", heading.c_str(),
                    sort.median, sort.min, sort.max);
    }
    std::filesystem::remove_all(home);
    return 0;
}
