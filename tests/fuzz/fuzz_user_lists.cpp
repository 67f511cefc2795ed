// Exclusions and custom targets typed by the user: splitting gives non-empty entries
// without separators; an entry that has no blanks or quotes around it splits to itself
// and normalises to itself again (stored lists are stable across save and load); and
// compiling never throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "fuzz_support.hpp"
#include "scanner/exclusions.hpp"

using namespace clearvane;

namespace {

// Blanks are trimmed before quotes are, so " x" inside quotes keeps its blank once;
// only entries without such edges are expected to be stable.
bool has_plain_edges(const std::string& entry) {
    if (entry.empty() || trim_space(entry) != entry) return false;
    const char first = entry.front(), last = entry.back();
    return first != '"' && first != '\'' && last != '"' && last != '\'';
}

bool all_plain(const std::vector<std::string>& entries) {
    for (const auto& e : entries) {
        if (!has_plain_edges(e)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = split_user_list_text(text);
    for (const auto& entry : entries) {
        FUZZ_REQUIRE(!entry.empty(), text);
        FUZZ_REQUIRE(entry.find_first_of(",;\r\n") == std::string::npos, entry);
        if (has_plain_edges(entry)) {
            FUZZ_REQUIRE(split_user_list_text(entry) == std::vector<std::string>{entry}, entry);
        }
    }

    const auto exclusions = normalize_exclusion_entries(entries);
    if (all_plain(exclusions)) {
        FUZZ_REQUIRE(normalize_exclusion_entries(exclusions) == exclusions, text);
    }
    const auto targets = normalize_custom_target_names(entries);
    if (all_plain(targets)) {
        FUZZ_REQUIRE(normalize_custom_target_names(targets) == targets, text);
        for (const auto& name : targets) {
            const auto again = normalize_custom_target_name(name);
            FUZZ_REQUIRE(again && *again == name, name);
        }
    }
    (void)compile_exclusion_entries(exclusions);
    return 0;
}
