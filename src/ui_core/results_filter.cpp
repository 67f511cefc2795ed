/*
 * Decides which scan results the table shows. The typed filter fields are parsed once into a
 * compiled filter, and each item is then tested against it together with its prepared search text.
 * Query and search text go through the same lower-casing, which is what makes a plain substring
 * search ignore case. A limit of 0 switches its test off.
 */
#include "ui_core/results_filter.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "platform/unicode.hpp"
#include "scanner/path_length.hpp"

namespace clearvane::ui {

bool sort_descending_by_default(Column column) {
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when a column is added.
    switch (column) {
        case Column::age:
        case Column::size:
        case Column::files:
        case Column::safety:
        case Column::modified:
        case Column::frees:
        case Column::project_idle:
            return true;
        case Column::selected:
        case Column::risk:
        case Column::category:
        case Column::path:
            break;
    }
    return false;
}

double parse_float_var(const std::string& value) {
    const std::optional<double> number = parse_decimal(trim_space(value));
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!number || !(*number > 0.0)) return 0.0;
    return *number;
}

namespace {

// Values beyond the whole-number range hide every candidate of known age or size.
std::int64_t whole_days(const std::string& text) {
    // Fractions of a day are dropped: "1.9" means 1, and "0.5" becomes 0, which turns the limit
    // off.
    const double days = std::trunc(parse_float_var(text));
    // The bound lies just below 2^63 (about 9.22e18). Casting a larger double, or infinity, would
    // be undefined behaviour.
    return days >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(days);
}

std::uint64_t megabytes(const std::string& text) {
    // Scaled before truncating, so "0.5" gives 524288 bytes instead of 0. The clamp below stays
    // under 2^64 for the same reason as in whole_days().
    const double bytes = std::trunc(parse_float_var(text) * 1024.0 * 1024.0);
    return bytes >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(bytes);
}

}  // namespace

CompiledFilter compile_filter(const FilterValues& values) {
    CompiledFilter filter;
    filter.risk = values.risk_filter;
    filter.min_age_days = whole_days(values.min_age_days);
    filter.min_size_bytes = megabytes(values.min_size_mb);
    filter.min_project_idle_days = whole_days(values.min_project_idle_days);
    filter.min_frees_bytes = megabytes(values.min_frees_mb);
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
    // A negative age means unknown and passes. With a limit of 30, items of age -1 and 30 stay
    // visible and one of 29 is hidden.
    if (filter.min_age_days != 0 && item.age_days >= 0 && item.age_days < filter.min_age_days) {
        return false;
    }
    if (filter.min_size_bytes != 0 && item.size_bytes < filter.min_size_bytes) return false;
    // Like the age: a project whose last change is unknown is never hidden for it.
    if (filter.min_project_idle_days != 0 && item.project_idle_days >= 0 &&
        item.project_idle_days < filter.min_project_idle_days) {
        return false;
    }
    if (filter.min_frees_bytes != 0 && item.frees_bytes < filter.min_frees_bytes) return false;
    // The query is one substring, inner blanks included, not a list of words to be found
    // separately.
    if (!filter.query.empty() && search_text.find(filter.query) == std::string::npos) return false;
    return true;
}

}  // namespace clearvane::ui
