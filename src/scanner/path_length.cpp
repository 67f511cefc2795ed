/*
 * Measures how long the paths of a cleanup target get and turns the figures into warnings and user
 * texts. assess_path_length_risk walks the tree with its own stack and hands each path's text to a
 * PathLengthObserver, whose totals become a PathLengthAssessment that decides between a notice and
 * a block and words the note. Lengths are code points of the UTF-8 text, not bytes.
 * item_path_safety_label works apart from this, from flags already stored on an item.
 */
#include "scanner/path_length.hpp"

#include <vector>

#include "core/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace clearvane {

namespace fs = std::filesystem;

PathLengthAssessment PathLengthAssessment::make(std::int64_t longest, std::int64_t long_count,
                                                std::string sample, bool truncated) {
    PathLengthAssessment a;
    // A negative value cast to unsigned would become a huge length and trip both limits, so it
    // counts as 0.
    a.longest_path_chars = longest < 0 ? 0 : static_cast<std::uint64_t>(longest);
    a.long_path_count = long_count < 0 ? 0 : static_cast<std::uint64_t>(long_count);
    a.sample_path = std::move(sample);
    a.truncated = truncated;
    return a;
}

bool PathLengthAssessment::warning() const {
    return longest_path_chars >= WINDOWS_LONG_PATH_WARNING_CHARS || long_path_count > 0;
}

bool PathLengthAssessment::recycle_uncertain() const {
    return longest_path_chars >= WINDOWS_RECYCLE_CONFIDENCE_LIMIT;
}

// The tests run from mild to severe: 239 gives the OK or capped text, 240 to 247 the notice, 248
// and more the block text.
std::string PathLengthAssessment::note() const {
    const std::string sample =
        sample_path.empty() ? "unknown path" : compact_path_text(sample_path, 110);
    const std::string n = std::to_string(longest_path_chars);
    const std::string suffix =
        truncated ? " Scan was capped, so additional long paths may exist." : "";
    if (!warning()) {
        if (truncated) {
            return "Path length check was capped before every nested path could be inspected. "
                   "Longest observed path is " +
                   n + " characters. Clearvane will recheck this target before cleanup. Sample: " +
                   sample + ".";
        }
        return "Path length OK.";
    }
    if (recycle_uncertain()) {
        return "Long-path risk: longest observed path is " + n +
               " characters. Clearvane blocks Windows Recycle Bin moves at " +
               std::to_string(WINDOWS_RECYCLE_CONFIDENCE_LIMIT) +
               "+ characters to avoid uncertain shell behavior. Sample: " + sample + "." + suffix;
    }
    return "Long-path notice: longest observed path is " + n +
           " characters. This is below Clearvane's Recycle Bin block threshold but close enough "
           "to flag. Sample: " +
           sample + "." + suffix;
}

void PathLengthObserver::observe(const std::string& text, std::uint64_t chars) {
    // The strict comparison keeps the first of several equally long paths as the sample.
    if (chars > longest_) {
        longest_ = chars;
        sample_ = text;
    }
    if (chars >= WINDOWS_LONG_PATH_WARNING_CHARS) ++long_count_;
}

void PathLengthObserver::observe(const std::string& text) {
    observe(text, utf8_char_count(text));
}

PathLengthAssessment PathLengthObserver::result() const {
    return PathLengthAssessment::make(static_cast<std::int64_t>(longest_),
                                      static_cast<std::int64_t>(long_count_), sample_, truncated_);
}

std::uint64_t path_length_chars(const fs::path& path) {
    return utf8_char_count(path_to_text(resolve_non_strict(path)));
}

PathLengthAssessment assess_path_length_risk(const fs::path& path, bool inspect_children,
                                             std::uint64_t max_entries) {
    PathLengthObserver observer;
    const fs::path resolved = resolve_non_strict(path);
    observer.observe(path_to_text(resolved));
    if (!inspect_children) return observer.result();
    // The link test needs the path as given, because the resolved one no longer shows that it was
    // a link. A linked target is measured by its own text alone.
    auto st = safe_stat(path);
    if (!st || st->type != EntryType::directory || is_symlink_or_junction(path))
        return observer.result();

    std::vector<fs::path> stack{resolved};
    std::vector<DirEntry> listing;
    std::uint64_t counted = 0;
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        // A folder that can't be listed is passed over and doesn't mark the result as capped.
        if (!list_directory(folder, listing)) continue;
        for (const auto& entry : listing) {
            // Tested before counting, so a tree of exactly max_entries entries is complete and
            // only one more entry caps it.
            if (counted >= max_entries) {
                observer.mark_capped();
                return observer.result();
            }
            ++counted;
            // Links use up the entry budget but are neither measured nor entered, which keeps the
            // walk inside the tree and out of cycles.
            if (scandir_entry_is_symlink_or_junction(entry)) continue;
            fs::path child = folder / fs::path(entry.name);
            observer.observe(path_to_text(child));
            if (entry.type == EntryType::directory) stack.push_back(std::move(child));
        }
    }
    return observer.result();
}

std::string item_path_safety_label(const CleanupItem& item) {
    // A long path already found outranks a capped check.
    if (item.long_path_warning) return "Long path";
    if (item.long_path_truncated) return "Path check capped";
    return "OK";
}

}  // namespace clearvane
