/*
 * Builds a folder candidate from a few arguments and fixed filler values for tests that need no
 * real folder.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/records.hpp"
#include "core/rules.hpp"

namespace clearvane::testing {

// A candidate record as the scanner would make it.
inline CleanupItem make_item(const std::string& path, RiskLevel risk, std::uint64_t size,
                             std::int64_t age_days = 10,
                             const std::string& rule_key = "python_cache") {
    CleanupItem item;
    item.id = path;
    item.path = path;
    item.name = std::filesystem::path(path).filename().string();
    item.rule_key = rule_key;
    const CleanupRule* rule = find_rule(rule_key);
    // A key without a rule is not an error: the key itself becomes the category.
    item.category = rule != nullptr ? rule->label : rule_key;
    item.risk = risk;
    item.item_type = ItemKind::folder;
    item.size_bytes = size;
    item.file_count = 3;
    item.age_days = age_days;
    // Counts back from a fixed moment, not from now: 10 days give 1700000000 - 864000 =
    // 1699136000.
    item.modified_ts = 1700000000.0 - static_cast<double>(age_days) * 86400.0;
    item.reason = "Generated for the test";
    item.longest_path_chars = path.size();
    return item;
}

}  // namespace clearvane::testing
