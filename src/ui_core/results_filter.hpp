#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.hpp"

namespace clearvane::ui {

enum class Column {
    selected,
    risk,
    safety,
    category,
    size,
    frees,
    files,
    age,
    project_idle,
    modified,
    path
};
inline constexpr int COLUMN_COUNT = 11;

// A heading clicked for the first time sorts these columns largest/newest first.
bool sort_descending_by_default(Column column);

// A filter field's number: trimmed decimal text with "." as the decimal point whatever the
// locale; empty, invalid or negative counts as 0.
double parse_float_var(const std::string& value);

// The filter fields as the user typed them.
struct FilterValues {
    std::string search_text;
    std::optional<RiskLevel> risk_filter;  // none: all risks
    std::string min_age_days = "0";
    std::string min_size_mb = "0";
    std::string min_project_idle_days = "0";
    std::string min_frees_mb = "0";
};

// The filter values parsed once per rebuild.
struct CompiledFilter {
    std::optional<RiskLevel> risk;  // none: all risks
    std::int64_t min_age_days = 0;
    std::uint64_t min_size_bytes = 0;
    std::int64_t min_project_idle_days = 0;
    std::uint64_t min_frees_bytes = 0;
    std::string query;  // trimmed, lower case
};

CompiledFilter compile_filter(const FilterValues& values);

// Path, category, insight group, risk, reason, safety label and long-path note joined by
// blanks, in lower case: what the search text is looked for in.
std::string item_search_text(const CleanupItem& item);

// `search_text` is item_search_text(item), computed once per scan result.
bool item_visible(const CleanupItem& item, const std::string& search_text,
                  const CompiledFilter& filter);

}  // namespace clearvane::ui
