// Times a scan with many exclusion entries: a generated tree of FOLDERS folders (100
// projects with node_modules, build output and nested source folders) scanned with ENTRIES
// path exclusions (a few name real folders, the rest name folders that do not exist), next
// to the same scan without exclusions. It also times the exclusion test alone over every
// folder of the tree: the set lookup the scan uses, and for comparison the earlier linear
// pass over all entries.
//
//   exclusions_bench [FOLDERS=3000] [ENTRIES=50000] [RUNS=3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/rules.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/guards.hpp"
#include "scanner/walk.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename Action>
double time_ms(Action&& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every folder created, so the exclusion test can be timed over the same texts.
std::vector<fs::path> make_tree(const fs::path& root, std::size_t folders) {
    std::vector<fs::path> made;
    const std::size_t projects = 100;
    const std::size_t per_project = std::max<std::size_t>(folders / projects, 4);
    for (std::size_t p = 0; p < projects; ++p) {
        const fs::path project = root / ("project-" + std::to_string(p));
        fs::create_directories(project);
        std::ofstream(project / "package.json") << "{}";
        made.push_back(project);
        for (std::size_t f = 0; f + 1 < per_project; ++f) {
            fs::path folder;
            if (f == 0) {
                folder = project / "node_modules";
            } else if (f == 1) {
                folder = project / "dist";
            } else {
                folder = project / "src" / ("module-" + std::to_string(f / 8)) /
                         ("part-" + std::to_string(f));
            }
            fs::create_directories(folder);
            std::ofstream(folder / "file.js") << "x";
            made.push_back(folder);
        }
    }
    return made;
}

bool linear_match(const std::string& text, const clearvane::CompiledExclusions& ex) {
    for (const auto& prefix : ex.prefixes) {
        if (text == prefix) return true;
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
            (text[prefix.size()] == '\\' || text[prefix.size()] == '/')) {
            return true;
        }
    }
    return false;
}

void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-48s median %9.1f ms, min %9.1f, max %9.1f (%zu runs)\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t folders = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    const std::size_t entries = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;

    const fs::path root = fs::temp_directory_path() / "clearvane_exclusions_bench";
    fs::remove_all(root);
    const std::vector<fs::path> tree = make_tree(root, folders);
    std::vector<std::string> exclusions;
    for (std::size_t i = 0; i < entries; ++i) {
        // One in a thousand names a real folder below the root.
        exclusions.push_back(i % 1000 == 0 ? "project-" + std::to_string(i / 1000) + "/dist"
                                           : "elsewhere/excluded-" + std::to_string(i));
    }
    const auto keys_vector = clearvane::all_rule_keys();
    const std::set<std::string> keys(keys_vector.begin(), keys_vector.end());
    std::printf("tree: %zu folders, %zu exclusion entries\n", tree.size(), exclusions.size());

    std::vector<double> plain_ms, excluded_ms, compile_ms, set_ms, linear_ms;
    std::size_t plain_found = 0, excluded_found = 0, set_hits = 0, linear_hits = 0;
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> cancel{false};
        plain_ms.push_back(time_ms(
            [&] { plain_found = clearvane::scan_for_cleanup_items(root, keys, cancel).size(); }));
        clearvane::ScanOptions options;
        options.exclusion_entries = exclusions;
        excluded_ms.push_back(time_ms([&] {
            excluded_found =
                clearvane::scan_for_cleanup_items(root, keys, cancel, nullptr, options).size();
        }));
        clearvane::CompiledExclusions compiled;
        compile_ms.push_back(
            time_ms([&] { compiled = clearvane::compile_exclusion_entries(exclusions, root); }));
        std::vector<std::string> texts;
        for (const auto& folder : tree) texts.push_back(clearvane::normalized_lower_path(folder));
        set_ms.push_back(time_ms([&] {
            set_hits = 0;
            for (const auto& text : texts) {
                set_hits += clearvane::path_matches_user_exclusion_text("", text, compiled);
            }
        }));
        linear_ms.push_back(time_ms([&] {
            linear_hits = 0;
            for (const auto& text : texts) linear_hits += linear_match(text, compiled);
        }));
    }
    std::printf(
        "candidates: %zu without exclusions, %zu with them; folders excluded: %zu "
        "(linear pass: %zu)\n",
        plain_found, excluded_found, set_hits, linear_hits);
    report("scan without exclusions", plain_ms);
    report("scan with the exclusions", excluded_ms);
    report("compiling the exclusions (inside the scan)", compile_ms);
    report("exclusion test of every folder: set lookup", set_ms);
    report("exclusion test of every folder: linear pass", linear_ms);
    fs::remove_all(root);
    return set_hits == linear_hits ? 0 : 1;
}
