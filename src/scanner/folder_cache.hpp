#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dir_listing.hpp"

namespace clearvane {

// What the project-context tests need to know about one folder: the names of the
// files directly inside it (links to files count) and which marker tables they hit.
struct FolderFacts {
    bool listed = false;  // false: the folder is missing, not a folder, or unreadable
    std::vector<std::string> file_names;
    std::uint32_t marker_mask = 0;
};

enum MarkerBit : std::uint32_t {
    MARKER_GENERAL = 1u << 0,  // PROJECT_MARKER_NAMES or PROJECT_MARKER_SUFFIXES
    MARKER_NODE = 1u << 1,
    MARKER_COMPOSER = 1u << 2,
    MARKER_CMAKE = 1u << 3,
    MARKER_RUST_JAVA = 1u << 4,
    MARKER_GRADLE = 1u << 5,
    MARKER_FLUTTER_DART = 1u << 6,
    MARKER_ELIXIR = 1u << 7,
    MARKER_SWIFT = 1u << 8,
    MARKER_ZIG = 1u << 9,
    MARKER_RUBY = 1u << 10,
    MARKER_PROJECT_SUFFIX = 1u << 11,
};

// Marker bits of a single file name.
std::uint32_t marker_bits_for_file_name(const std::string& name);

// Per-scan (or per-call) cache of folder facts, keyed by resolved absolute path.
// The walk hands over the listings it already made of the folders on its current
// branch, so ancestor lookups cost no further listing; other folders are listed
// once and kept in a bounded side table.
class FolderMarkerCache {
  public:
    // The walk is visiting `folder` at `depth` (root = 0) and has listed it.
    void enter_walk_folder(std::size_t depth, const std::filesystem::path& folder,
                           std::shared_ptr<const std::vector<DirEntry>> listing);

    const FolderFacts& facts(const std::filesystem::path& folder);

    static FolderFacts facts_from_listing(const std::vector<DirEntry>& listing);

  private:
    struct ChainEntry {
        std::filesystem::path::string_type key;
        std::shared_ptr<const std::vector<DirEntry>> listing;
        std::shared_ptr<FolderFacts> facts;  // computed on first use
    };
    std::vector<ChainEntry> chain_;
    std::unordered_map<std::filesystem::path::string_type, std::shared_ptr<FolderFacts>> side_;
};

}  // namespace clearvane
