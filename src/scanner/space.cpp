/*
 * Works out what removing a candidate gives back when some of its files have several hard links.
 * SpaceTally adds entries with one link straight to a sum and groups the others by device and
 * inode, so that freed bytes and shared files both come from the same link counts once every entry
 * has been added. After the scan, settle_shared_files adds those counts up across all items. A
 * separate helper reads the store folder recorded in a pnpm marker file.
 */
#include "scanner/space.hpp"

#include "core/text.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace clearvane {

namespace fs = std::filesystem;

void SpaceTally::add_folder(const FileAllocation& allocation) {
    single_ = add_saturating(single_, allocation.bytes);
}

void SpaceTally::add_entry(const FileAllocation& allocation) {
    if (allocation.links <= 1) {
        single_ = add_saturating(single_, allocation.bytes);
        return;
    }
    // Every further link of a file finds the same record and raises links_inside, so a 4096-byte
    // file met three times still counts 4096 bytes once.
    SharedFile& file = several_[FileKey{allocation.device, allocation.inode}];
    file.device = allocation.device;
    file.inode = allocation.inode;
    file.bytes = allocation.bytes;
    file.links = allocation.links;
    ++file.links_inside;
}

std::uint64_t SpaceTally::frees_bytes() const {
    std::uint64_t total = single_;
    for (const auto& entry : several_) {
        // More links met than the count says: the file gained links while it was counted.
        if (entry.second.links_inside >= entry.second.links)
            total = add_saturating(total, entry.second.bytes);
    }
    return total;
}

std::vector<SharedFile> SpaceTally::shared_files() const {
    std::vector<SharedFile> out;
    for (const auto& entry : several_) {
        if (entry.second.links_inside < entry.second.links) out.push_back(entry.second);
    }
    return out;
}

void settle_shared_files(std::vector<CleanupItem>& items) {
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    struct Holders {
        std::uint64_t links = 0;
        std::uint64_t inside = 0;
        std::size_t first = NONE;   // the first item holding links of the file
        std::size_t second = NONE;  // another one, when there is one
    };
    std::unordered_map<FileKey, Holders, FileKeyHash> files;
    // The first pass must see all items before any is judged, because a later item may hold the
    // missing links.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].shared_in_scan) continue;
        for (const SharedFile& file : *items[i].shared_in_scan) {
            Holders& h = files[FileKey{file.device, file.inode}];
            h.links = file.links;
            h.inside += file.links_inside;
            if (h.first == NONE) {
                h.first = i;
            } else if (h.second == NONE && h.first != i) {
                h.second = i;
            }
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        CleanupItem& item = items[i];
        if (!item.shared_in_scan) continue;
        std::vector<SharedFile> kept;
        std::size_t other = NONE;
        for (const SharedFile& file : *item.shared_in_scan) {
            const Holders& h = files.at(FileKey{file.device, file.inode});
            // A file with three links, two in one item and one in another, reaches 3 of 3 and
            // stays listed in both, though neither item frees it alone.
            if (h.inside >= h.links) kept.push_back(file);
            // An item must not name itself: when it is the first holder, the second one is taken,
            // or NONE if there is no other.
            if (other == NONE) other = h.first != i ? h.first : h.second;
        }
        if (item.shared_with.empty() && other != NONE) item.shared_with = items[other].path;
        if (kept.empty()) {
            item.shared_in_scan.reset();
        } else {
            item.shared_in_scan = std::make_shared<const std::vector<SharedFile>>(std::move(kept));
        }
    }
}

std::string package_store_hint(const fs::path& folder) {
    // pnpm writes a small YAML file; a large one is not what this looks for.
    const FileReadResult read = read_regular_file(folder / ".modules.yaml", 64 * 1024);
    if (read.state != FileReadState::ok) return "";
    for (const std::string& line : split_lines(read.bytes)) {
        const std::string key = "storeDir:";
        // The key has to start the line, so an indented storeDir does not count.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = trim_space(std::string_view(line).substr(key.size()));
        // The length test keeps a lone quote character from serving as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

}  // namespace clearvane
