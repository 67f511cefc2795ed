#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clearvane {

// One entry of the Windows Recycle Bin as its shell folder shows it.
struct RecycleBinItem {
    std::filesystem::path original;          // where it was deleted from
    std::optional<std::int64_t> deleted_at;  // seconds since the epoch
    std::string id;                          // the shell's parsing name of the entry (UTF-8)
};

struct RecycleBinListing {
    bool ok = false;
    std::string error_text;
    std::vector<RecycleBinItem> items;
};

// Every entry of the Recycle Bin of the current user. Outside Windows the listing
// fails and says so.
RecycleBinListing list_recycle_bin_items();

struct RecycleBinUndelete {
    bool ok = false;
    std::string error_text;
};

// Puts one listed entry back where it was deleted from through the shell's own
// "undelete" verb, with Windows' prompts left on. The entry must still be listed with
// the same name, origin and time. ok means the shell accepted the command; whether
// the item is back is for the caller to check.
RecycleBinUndelete undelete_recycle_bin_item(const RecycleBinItem& item);

}  // namespace clearvane
