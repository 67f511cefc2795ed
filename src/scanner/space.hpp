#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records.hpp"
#include "platform/file_status.hpp"

namespace clearvane {

// Adds up what one candidate takes on its volume and what moving it gives back: every
// entry's allocated bytes, a file with several hard links once, and such a file only when
// all of its links were met inside the candidate.
class SpaceTally {
  public:
    // A folder's own blocks; folders cannot be hard-linked.
    void add_folder(const FileAllocation& allocation);
    // A file or a link itself. An unknown link count counts as one link.
    void add_entry(const FileAllocation& allocation);

    std::uint64_t frees_bytes() const;
    // The files met here whose other links live outside, in no particular order.
    std::vector<SharedFile> shared_files() const;

  private:
    std::uint64_t single_ = 0;
    std::unordered_map<FileKey, SharedFile, FileKeyHash> several_;
};

// Run once over a finished scan whose items carry all their shared files in
// `shared_in_scan`: keeps there only the files whose every link lies in some item of the
// scan (the only ones a selection can free), and names another item holding links of the
// same files in `shared_with` when the item knows no better place.
void settle_shared_files(std::vector<CleanupItem>& items);

// The package store a pnpm node_modules folder was linked from (the "storeDir" its
// ".modules.yaml" records), or "" when the folder has none.
std::string package_store_hint(const std::filesystem::path& folder);

}  // namespace clearvane
