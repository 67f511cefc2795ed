/*
 * Turns lists written by the user into exclusions and into custom cleanup targets. Entries are
 * trimmed and freed of duplicates, then exclusions are compiled into a set of names and a set of
 * resolved path prefixes, which the matching functions look up. Custom target names are filtered
 * instead, compared with a folder's name and turned into a rule once the folder's place passes.
 * Both sides of a comparison are lowercased with the same function; a caller that skips this gets
 * silent misses.
 */
#include "scanner/exclusions.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "platform/utf8.hpp"
#include "scanner/folder_cache.hpp"
#include "scanner/guards.hpp"
#include "scanner/project_context.hpp"
#include "scanner/walk.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// Expects a decoded code point, not a byte: 0x85 is a line break as a character, but as a byte it
// is also the second half of "Å" (C3 85).
bool is_line_boundary(char32_t cp) {
    switch (cp) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// Removes every copy at both ends. Text made only of that character gives an empty string, because
// start then meets end and the second loop does not run.
std::string strip_char(const std::string& text, char c) {
    std::size_t start = 0, end = text.size();
    while (start < end && text[start] == c) ++start;
    while (end > start && text[end - 1] == c) --end;
    return text.substr(start, end - start);
}

// White space, then double quotation marks, then single quotation marks.
std::string trim_piece(const std::string& text) {
    // One pass in this fixed order: "'a'" inside double quotes loses both pairs, while double
    // quotes inside single ones stay. Spaces within the quotes are kept.
    return strip_char(strip_char(trim_space(text), '"'), '\'');
}

// Separators split even inside quotation marks, and the stray marks are trimmed from the pieces.
// "bin; obj,," gives "bin" and "obj"; empty pieces are dropped.
void split_one(const std::string& text, std::vector<std::string>& out) {
    std::string piece;
    auto flush = [&]() {
        std::string trimmed = trim_piece(piece);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
        piece.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = utf8_decode(text, i, cp);
        // A byte that does not decode is kept as it is, so names that are not valid UTF-8 survive,
        // and the index still advances.
        if (len == 0) {
            piece += text[i];
            ++i;
            continue;
        }
        if (cp == ';' || cp == ',' || is_line_boundary(cp)) {
            flush();  // "\r\n" yields an empty piece in between, which is dropped
        } else {
            piece.append(text, i, len);
        }
        i += len;
    }
    // The last piece has no separator after it and would be lost without this call.
    flush();
}

std::string lower(const std::string& text) {
    return unicode_lower(text);
}

// normalized_lower_path of many entries. Outside Windows an entry that is not a link itself
// resolves to its resolved folder joined with its name, so each folder is resolved once however
// many entries it holds; anything else (a link, "." or ".." steps, Windows' short names and
// letter cases) is resolved whole.
class EntryResolver {
  public:
    std::string lower_resolved(const fs::path& entry) {
        if (is_windows() || !plain_steps(entry)) return normalized_lower_path(entry);
        const auto status = safe_lstat(entry);
        // The name of a link says nothing about where it leads, so joining it to the resolved
        // folder would give the wrong path.
        if (status && status->type == EntryType::symlink) return normalized_lower_path(entry);
        const fs::path parent = entry.parent_path();
        // Keyed by the folder as spelled: two spellings of one folder are resolved separately but
        // lead to the same result.
        auto found = parents_.find(parent.native());
        if (found == parents_.end()) {
            found = parents_.emplace(parent.native(), resolve_non_strict(parent)).first;
        }
        return lower(path_to_text(found->second / entry.filename()));
    }

  private:
    static bool plain_steps(const fs::path& path) {
        // A relative path or one with a trailing separator has no dependable split into folder and
        // name, so it is resolved whole.
        if (!path.is_absolute() || !path.has_filename()) return false;
        for (const auto& part : path) {
            if (part == "." || part == "..") return false;
        }
        return true;
    }

    // Never refreshed, so a resolver should live no longer than one batch of entries, as in
    // compile_exclusion_entries.
    std::unordered_map<fs::path::string_type, fs::path> parents_;
};

}  // namespace

std::vector<std::string> split_user_list_text(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) split_one(v, out);
    return out;
}

std::vector<std::string> split_user_list_text(const std::string& value) {
    std::vector<std::string> out;
    split_one(value, out);
    return out;
}

// Returns the name in the user's spelling; the lowercase form serves only for comparing. Nothing
// is returned for names with separators or wildcards, and for protected, dangerous or skipped
// folder names.
std::optional<std::string> normalize_custom_target_name(const std::string& raw) {
    const std::string name = trim_piece(raw);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    if (name.find_first_of("*?\"<>|") != std::string::npos) return std::nullopt;
    const std::string lowered = lower(name);
    const auto& dangerous = DANGEROUS_ROOT_NAMES();
    if (target_name_is_protected(name) ||
        std::find(dangerous.begin(), dangerous.end(), lowered) != dangerous.end()) {
        return std::nullopt;
    }
    // Built on the first call and then reused, lowercased so that it can be compared with the
    // lowered name.
    static const std::unordered_set<std::string> skipped = [] {
        std::unordered_set<std::string> names;
        for (const auto& skip : SKIP_DIR_NAMES) names.insert(unicode_lower(skip));
        return names;
    }();
    if (skipped.count(lowered) > 0) return std::nullopt;
    return name;
}

std::vector<std::string> normalize_custom_target_names(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& piece : split_user_list_text(values)) {
        auto name = normalize_custom_target_name(piece);
        if (!name) continue;
        // The first spelling wins: "Build" followed by "build" keeps only "Build".
        if (!seen.insert(lower(*name)).second) continue;
        out.push_back(std::move(*name));
    }
    return out;
}

std::vector<std::string> normalize_exclusion_entries(const std::vector<std::string>& values) {
    // Each value is one entry: a path may hold "," or ";" (only typed text is split).
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& value : values) {
        std::string entry = trim_piece(value);
        if (entry.empty()) continue;
        if (!seen.insert(lower(entry)).second) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> exclusion_entries_from_text(const std::string& text) {
    return normalize_exclusion_entries(split_user_list_text(text));
}

bool exclusion_entry_looks_like_path(const std::string& entry) {
    // The colon makes a drive such as "D:" count as a path, and the leading "~" does the same for
    // the home folder.
    return entry.find_first_of("/\\:") != std::string::npos || (!entry.empty() && entry[0] == '~');
}

CompiledExclusions compile_exclusion_entries(const std::vector<std::string>& entries,
                                             const std::optional<fs::path>& root) {
    CompiledExclusions compiled;
    EntryResolver resolver;
    for (const auto& entry : normalize_exclusion_entries(entries)) {
        if (exclusion_entry_looks_like_path(entry)) {
            fs::path p = expand_user(path_from_text(entry));
            // A relative entry such as "sub/out" is meant below the scan root; without a root it
            // goes on to the resolver still relative.
            if (!p.is_absolute() && root) p = expand_user(*root) / p;
            std::string prefix = resolver.lower_resolved(p);
            // Prefixes are stored without trailing separators because the matcher strips them too.
            // An entry "/" becomes empty here and is skipped.
            while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\'))
                prefix.pop_back();
            if (prefix.empty()) continue;
            // The set takes a copy, which leaves the string free to be moved into the list
            // afterwards.
            if (compiled.prefix_set.insert(prefix).second) {
                compiled.prefixes.push_back(std::move(prefix));
            }
        } else {
            auto name = normalize_custom_target_name(entry);
            // A name refused as a cleanup target is still valid as an exclusion, so it falls back
            // to the entry itself.
            compiled.names.insert(lower(name ? *name : entry));
        }
    }
    // Longest first, so the most specific folder leads; prefixes of equal length keep the order in
    // which they were entered.
    std::stable_sort(
        compiled.prefixes.begin(), compiled.prefixes.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return compiled;
}

// Both texts must already be lowercase and the path resolved in the same way as the prefixes;
// nothing is converted here.
bool path_matches_user_exclusion_text(const std::string& lower_name,
                                      const std::string& lower_resolved,
                                      const CompiledExclusions& ex) {
    if (!ex.names.empty() && ex.names.count(lower_name)) return true;
    if (ex.prefix_set.empty()) return false;
    std::string_view text = lower_resolved;
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    // The text itself, then every folder above it: an entry matches the folder it names and
    // everything below, never a sibling that merely begins with the same letters.
    std::string candidate(text);
    // "/home/a/src" is looked up as itself, then as "/home/a", then as "/home". Cutting only at
    // separators keeps an entry "/home/a" from matching "/home/ab". The cost depends on the depth
    // of the path, not on the number of entries.
    for (std::size_t end = text.size(); end > 0;) {
        candidate.resize(end);
        if (ex.prefix_set.count(candidate)) return true;
        const std::size_t cut = text.find_last_of("/\\", end - 1);
        if (cut == std::string_view::npos) break;
        end = cut;
    }
    return false;
}

// The name is tested first, so the path is resolved on disk only when the name did not match and
// there are prefixes to compare.
bool path_matches_user_exclusion(const fs::path& path, const CompiledExclusions& ex) {
    const std::string name = lower(path_name_text(path));
    if (!ex.names.empty() && ex.names.count(name)) return true;
    if (ex.prefixes.empty()) return false;
    return path_matches_user_exclusion_text(name, normalized_lower_path(path), ex);
}

CleanupRule make_custom_target_rule(const std::string& name) {
    CleanupRule rule;
    // The lowercase name in the key is what custom_target_matches_item_rule later compares with
    // the folder, so both must be built the same way.
    rule.key = CUSTOM_RULE_PREFIX + lower(name);
    rule.label = CUSTOM_TARGET_CATEGORY_PREFIX + ": " + name;
    rule.kind = ItemKind::folder;
    rule.risk = REVIEW_RISK;
    rule.exact_names = {name};
    rule.context = ContextKind::custom_project;
    rule.description = "User-defined cleanup target '" + name +
                       "' detected inside a project workspace. Custom targets require project "
                       "context and final preview approval.";
    return rule;
}

namespace {

// Steps 3 to 5 of the custom-target test, shared with the re-test before a move.
bool custom_target_place_ok(const fs::path& path, FolderMarkerCache* cache) {
    if (is_symlink_or_junction(path) || path_is_probably_system(path) ||
        path_is_likely_appdata_or_installed_app(path)) {
        return false;
    }
    if (path_target_name_is_protected(path) || has_protected_direct_child(path)) return false;
    return has_project_context(path, cache);
}

}  // namespace

std::optional<CleanupRule> custom_target_rule_for_path(const fs::path& path,
                                                       const std::vector<std::string>& names,
                                                       FolderMarkerCache* cache) {
    // Filtering again here means that a protected name cannot produce a rule, even when the caller
    // passes the list unfiltered.
    const auto cleaned = normalize_custom_target_names(names);
    if (cleaned.empty()) return std::nullopt;
    const std::string lowered = lower(path_name_text(path));
    const std::string* spelling = nullptr;
    for (const auto& n : cleaned) {
        if (lower(n) == lowered) {
            spelling = &n;
            break;
        }
    }
    if (spelling == nullptr) return std::nullopt;
    if (!custom_target_place_ok(path, cache)) return std::nullopt;
    return make_custom_target_rule(*spelling);
}

// Re-tests an item from its stored key alone, without the user's list. The path must still carry
// the name in the key, regardless of case, and its place is examined again without a marker cache.
bool custom_target_matches_item_rule(const CleanupItem& item, const fs::path& path) {
    if (item.rule_key.rfind(CUSTOM_RULE_PREFIX, 0) != 0) return false;
    if (lower(path_name_text(path)) != item.rule_key.substr(CUSTOM_RULE_PREFIX.size()))
        return false;
    return custom_target_place_ok(path, nullptr);
}

}  // namespace clearvane
