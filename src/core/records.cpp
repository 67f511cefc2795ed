/*
 * Turns enum values, sizes and times into display text and adds up lists of cleanup items. The
 * text functions are independent of one another, and CleanupItem's own text methods forward its
 * fields to them or to the byte formatters. The least obvious part is selection_space, which
 * starts from what each item frees alone and then adds hard-linked files whose links all fall
 * inside the selection.
 */
#include "core/records.hpp"

#include <cmath>
#include <ctime>
#include <unordered_map>

#include "core/text.hpp"

namespace clearvane {

const std::string& risk_text(RiskLevel risk) {
    // Indexed by the enumerator's value, so the texts must stay in the order RiskLevel declares
    // its levels.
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
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as "Unknown".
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

std::int64_t days_since(double timestamp, double now_seconds) {
    if (!(timestamp > 0)) return -1;
    // 90000 seconds is 1.04 days and gives 1. A stamp later than now gives a negative count, which
    // is raised to 0 because -1 already means unknown.
    const double days = std::floor((now_seconds - timestamp) / 86400.0);
    return days < 0 ? 0 : static_cast<std::int64_t>(days);
}

SelectionSpace selection_space(const std::vector<const CleanupItem*>& items) {
    SelectionSpace space;
    std::uint64_t shared_names = 0;  // shared files, once per item holding them
    std::size_t sharing = 0;
    // Each item should be passed once: a repeated pointer would add its frees_bytes again and
    // double its link counts.
    for (const CleanupItem* item : items) {
        space.frees_bytes = add_saturating(space.frees_bytes, item->frees_bytes);
        shared_names = add_saturating(shared_names, item->shared_files);
        if (item->shared_in_scan && !item->shared_in_scan->empty()) ++sharing;
    }
    // One item alone holds only some links of each of its shared files.
    if (sharing < 2) {
        space.kept_elsewhere = shared_names != 0;
        return space;
    }
    struct Seen {
        std::uint64_t links = 0;
        std::uint64_t inside = 0;
        std::uint64_t bytes = 0;
        std::uint64_t holders = 0;
    };
    std::unordered_map<FileKey, Seen, FileKeyHash> seen;
    for (const CleanupItem* item : items) {
        if (!item->shared_in_scan) continue;
        for (const SharedFile& file : *item->shared_in_scan) {
            // Items that hold links to the same file meet in one entry, so their inside counts add
            // up while its size is stored, not summed.
            Seen& s = seen[FileKey{file.device, file.inode}];
            s.links = file.links;
            s.bytes = file.bytes;
            s.inside += file.links_inside;
            ++s.holders;
        }
    }
    std::uint64_t freed_names = 0;
    for (const auto& entry : seen) {
        // A file with 3 links, 2 in one item and 1 in another, reaches inside 3 and is freed. Its
        // bytes count once, but its 2 holders go to freed_names, because shared_names also counted
        // it once per item. Any surplus of shared_names below therefore means that some file keeps
        // a link outside.
        if (entry.second.inside < entry.second.links) continue;
        space.frees_bytes = add_saturating(space.frees_bytes, entry.second.bytes);
        freed_names += entry.second.holders;
    }
    space.kept_elsewhere = shared_names > freed_names;
    return space;
}

std::uint64_t selection_frees_bytes(const std::vector<CleanupItem>& items) {
    std::vector<const CleanupItem*> pointers;
    pointers.reserve(items.size());
    for (const CleanupItem& item : items) pointers.push_back(&item);
    return selection_space(pointers).frees_bytes;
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
std::string CleanupItem::frees_text() const {
    return format_bytes_unsigned(frees_bytes);
}
std::string CleanupItem::project_idle_text() const {
    // Zero idle days reads "Active" here, where format_age_text would say "Today"; -1 still
    // becomes "Unknown".
    return project_idle_days == 0 ? "Active" : format_age_text(project_idle_days);
}

}  // namespace clearvane
