#include "core/records.hpp"

#include <cmath>
#include <ctime>

#include "core/text.hpp"

namespace clearvane {

const std::string& risk_text(RiskLevel risk) {
    static const std::string texts[] = {"Low Risk", "Review Needed", "Caution"};
    return texts[static_cast<int>(risk)];
}

std::optional<RiskLevel> risk_from_text(std::string_view text) {
    for (RiskLevel risk : ALL_RISK_LEVELS) {
        if (risk_text(risk) == text) return risk;
    }
    return std::nullopt;
}

const std::string& item_kind_text(ItemKind kind) {
    static const std::string texts[] = {"Folder", "File"};
    return texts[static_cast<int>(kind)];
}

std::uint64_t ItemSummary::of_risk(RiskLevel risk) const {
    switch (risk) {
        case RiskLevel::low:
            return low;
        case RiskLevel::review:
            return review;
        case RiskLevel::caution:
            return caution;
    }
    return 0;
}

ItemSummary summarize(const std::vector<CleanupItem>& items) {
    ItemSummary summary;
    summary.count = items.size();
    for (const CleanupItem& item : items) {
        summary.total_bytes = add_saturating(summary.total_bytes, item.size_bytes);
        if (item.selected) {
            ++summary.marked;
            summary.marked_bytes = add_saturating(summary.marked_bytes, item.size_bytes);
        }
        switch (item.risk) {
            case RiskLevel::low:
                ++summary.low;
                break;
            case RiskLevel::review:
                ++summary.review;
                break;
            case RiskLevel::caution:
                ++summary.caution;
                break;
        }
        if (item.long_path_warning) ++summary.long_path_warnings;
    }
    return summary;
}

std::string format_modified_text(double modified_ts) {
    if (!(modified_ts > 0)) return "Unknown";
    std::time_t t = static_cast<std::time_t>(std::floor(modified_ts));
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return "Unknown";
#else
    if (localtime_r(&t, &local) == nullptr) return "Unknown";
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return buf;
}

std::string format_age_text(std::int64_t age_days) {
    if (age_days < 0) return "Unknown";
    if (age_days == 0) return "Today";
    if (age_days == 1) return "1 day";
    return format_count(static_cast<std::uint64_t>(age_days)) + " days";
}

std::string CleanupItem::size_text() const {
    return format_bytes(static_cast<std::int64_t>(size_bytes));
}
std::string CleanupItem::modified_text() const {
    return format_modified_text(modified_ts);
}
std::string CleanupItem::age_text() const {
    return format_age_text(age_days);
}

}  // namespace clearvane
