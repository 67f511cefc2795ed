/*
 * Tells which project marker files lie directly inside a folder without listing the same folder
 * again for each question. The walk pushes its own listings onto a chain indexed by depth; `facts`
 * searches that chain from the deepest entry up and derives the facts on first use. A folder off
 * the current branch is listed here and kept in the side table. Nothing locks, so a cache must not
 * be shared between threads without outside locking.
 */
#include "scanner/folder_cache.hpp"

#include <unordered_map>

#include "platform/path_text.hpp"
#include "scanner/project_context.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t SIDE_TABLE_LIMIT = 4096;

const std::unordered_map<std::string, std::uint32_t>& marker_name_bits() {
    static const std::unordered_map<std::string, std::uint32_t> table = [] {
        std::unordered_map<std::string, std::uint32_t> t;
        auto add = [&t](const std::vector<std::string>& names, std::uint32_t bit) {
            // A name may stand in several marker tables, so its bits are merged; a plain
            // assignment would keep the last table's bit alone.
            for (const auto& n : names) t[n] |= bit;
        };
        add(PROJECT_MARKER_NAMES(), MARKER_GENERAL);
        add(NODE_PROJECT_MARKERS(), MARKER_NODE);
        add(COMPOSER_PROJECT_MARKERS(), MARKER_COMPOSER);
        add(CMAKE_PROJECT_MARKERS(), MARKER_CMAKE);
        add(RUST_JAVA_PROJECT_MARKERS(), MARKER_RUST_JAVA);
        add(GRADLE_PROJECT_MARKERS(), MARKER_GRADLE);
        add(FLUTTER_DART_PROJECT_MARKERS(), MARKER_FLUTTER_DART);
        add(ELIXIR_PROJECT_MARKERS(), MARKER_ELIXIR);
        add(SWIFT_PROJECT_MARKERS(), MARKER_SWIFT);
        add(ZIG_PROJECT_MARKERS(), MARKER_ZIG);
        add(RUBY_PROJECT_MARKERS(), MARKER_RUBY);
        return t;
    }();
    return table;
}

bool entry_is_file_following_links(const DirEntry& e) {
    // The link's own type says nothing about its target, so the flag from the listing decides.
    if (e.is_link || e.type == EntryType::symlink) return e.link_to_file;
    return e.type == EntryType::regular;
}

}  // namespace

std::uint32_t marker_bits_for_file_name(const std::string& name) {
    std::uint32_t bits = 0;
    const auto& table = marker_name_bits();
    auto it = table.find(name);
    if (it != table.end()) bits |= it->second;
    const std::string ext = lower_extension(name);
    if (!ext.empty()) {
        for (const auto& suffix : PROJECT_MARKER_SUFFIXES()) {
            if (ext == suffix) {
                bits |= MARKER_GENERAL | MARKER_PROJECT_SUFFIX;
                break;
            }
        }
    }
    return bits;
}

FolderFacts FolderMarkerCache::facts_from_listing(const std::vector<DirEntry>& listing) {
    FolderFacts facts;
    facts.listed = true;
    for (const auto& e : listing) {
        if (!entry_is_file_following_links(e)) continue;
        std::string name = path_to_text(fs::path(e.name));
        facts.marker_mask |= marker_bits_for_file_name(name);
        facts.file_names.push_back(std::move(name));
    }
    return facts;
}

void FolderMarkerCache::enter_walk_folder(std::size_t depth, const fs::path& folder,
                                          std::shared_ptr<const std::vector<DirEntry>> listing) {
    // Entering depth 2 with four entries on the chain drops entries 2 and 3, which belong to the
    // branch just left.
    if (chain_.size() > depth) chain_.resize(depth);
    while (chain_.size() < depth) chain_.push_back({});  // only if the caller skipped levels
    chain_.push_back({folder.native(), std::move(listing), nullptr});
}

const FolderFacts& FolderMarkerCache::facts(const fs::path& folder) {
    const auto& key = folder.native();
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        if (it->key != key || !it->listing) continue;
        if (!it->facts) it->facts = std::make_shared<FolderFacts>(facts_from_listing(*it->listing));
        return *it->facts;
    }
    auto found = side_.find(key);
    if (found != side_.end()) return *found->second;
    // The whole table goes at 4096 entries, which ends the life of references returned from it
    // earlier.
    if (side_.size() >= SIDE_TABLE_LIMIT) side_.clear();
    auto facts = std::make_shared<FolderFacts>();
    std::vector<DirEntry> listing;
    // A failed listing is stored too, with `listed` false, so the folder is not tried again until
    // the table is cleared.
    if (list_directory(folder, listing)) *facts = facts_from_listing(listing);
    return *side_.emplace(key, std::move(facts)).first->second;
}

}  // namespace clearvane
