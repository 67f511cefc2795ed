/*
 * Turns the filter fields' typed text into a compiled form once, then tests each item against it
 * with plain comparisons. compile_filter parses, scales and lowercases the input, item_search_text
 * joins an item's texts into one lowercased string, and item_visible combines the two. Query and
 * search text must both go through unicode_lower, or differently cased words would not match.
 */
#include "ui/results_filter.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "platform/unicode.hpp"
#include "scanner/path_length.hpp"

namespace clearvane::ui {

const std::array<std::string, COLUMN_COUNT>& COLUMN_KEYS() {
    static const std::array<std::string, COLUMN_COUNT> keys = {
        "selected", "risk", "safety", "category", "size", "files", "age", "modified", "path"};
    return keys;
}

// An unknown key falls back to the size column instead of failing.
Column column_from_key(const std::string& key) {
    const auto& keys = COLUMN_KEYS();
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        if (keys[static_cast<std::size_t>(i)] == key) return static_cast<Column>(i);
    }
    return Column::size;
}

bool sort_descending_by_default(const std::string& column_key) {
    return column_key == "age" || column_key == "size" || column_key == "files" ||
           column_key == "safety" || column_key == "modified";
}

// Unparsable text, zero, negative numbers and NaN give 0, which item_visible treats as no limit.
// The negated comparison is what catches NaN.
double parse_float_var(const std::string& value) {
    const std::optional<double> number = parse_decimal(trim_space(value));
    if (!number || !(*number > 0.0)) return 0.0;
    return *number;
}

CompiledFilter compile_filter(const FilterValues& values) {
    CompiledFilter filter;
    filter.risk = risk_from_text(values.risk_filter);
    // Values beyond the whole-number range hide every candidate of known age or size.
    const double age = std::trunc(parse_float_var(values.min_age_days));
    // "30.9" becomes 30 days. The cap comes before the cast because converting an out-of-range
    // double to an integer is undefined.
    filter.min_age_days =
        age >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(age);
    // Megabytes become whole bytes: "1.5" gives 1572864.
    const double size = std::trunc(parse_float_var(values.min_size_mb) * 1024.0 * 1024.0);
    filter.min_size_bytes = size >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(size);
    filter.query = unicode_lower(trim_space(values.search_text));
    return filter;
}

std::string item_search_text(const CleanupItem& item) {
    std::string text = item.path;
    text += ' ';
    text += item.category;
    text += ' ';
    text += insight_group_for_item(item);
    text += ' ';
    text += risk_text(item.risk);
    text += ' ';
    text += item.reason;
    text += ' ';
    text += item_path_safety_label(item);
    text += ' ';
    text += item.long_path_note;
    return unicode_lower(text);
}

bool item_visible(const CleanupItem& item, const std::string& search_text,
                  const CompiledFilter& filter) {
    if (filter.risk && item.risk != *filter.risk) return false;
    // A negative age means unknown, and such an item passes any age limit.
    if (filter.min_age_days != 0 && item.age_days >= 0 && item.age_days < filter.min_age_days) {
        return false;
    }
    if (filter.min_size_bytes != 0 && item.size_bytes < filter.min_size_bytes) return false;
    if (!filter.query.empty() && search_text.find(filter.query) == std::string::npos) return false;
    return true;
}

}  // namespace clearvane::ui
