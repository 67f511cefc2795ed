/*
 * Keeps the chain of folders from the walk's root to the current one and folds modification times
 * upward as folders are finished. enter closes finished branches and opens a node, note attaches a
 * result slot to its project's node, and closing that node writes the time to the slot. The order
 * matters: note refers to the folder entered last, and notes are complete only after finish.
 */
#include "scanner/project_activity.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "platform/links.hpp"
#include "platform/path_text.hpp"
#include "scanner/folder_cache.hpp"
#include "scanner/project_context.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

bool is_version_control_name(const fs::path::string_type& name) {
    if (name.size() != 3 && name.size() != 4) return false;
    const std::string lower = ascii_lower(path_to_text(fs::path(name)));
    return lower == ".git" || lower == ".hg" || lower == ".svn";
}

}  // namespace

void ProjectActivity::close(std::size_t depth) {
    // The deepest node is last, so children hand up their times before their parent closes. With
    // depths 0 to 3 open, close(2) folds 3 into 2 and then 2 into 1.
    while (!branch_.empty() && branch_.back().depth >= depth) {
        Node node = std::move(branch_.back());
        branch_.pop_back();
        // Slots wait until here because a sibling folder visited later can still raise the
        // project's time.
        for (std::size_t slot : node.waiting) notes_[slot] = {node.newest, node.path};
        if (node.counts && !branch_.empty()) {
            double& parent = branch_.back().newest;
            parent = std::max(parent, node.newest);
        }
    }
}

void ProjectActivity::enter(std::size_t depth, bool artifact_like, const fs::path& folder,
                            const FileStatus& status, const std::vector<DirEntry>& listing,
                            const std::function<bool(const fs::path::string_type&)>& excluded) {
    close(depth);
    current_ = folder;
    Node node;
    node.depth = depth;
    // Not counting is inherited by everything below an artifact-like folder; the root counts even
    // if it is named like one.
    if (depth > 0) node.counts = !branch_.empty() && branch_.back().counts && !artifact_like;
    if (node.counts) {
        node.newest = mtime_seconds(status);
        for (const DirEntry& e : listing) {
            if (e.type == EntryType::directory) {
                if (is_version_control_name(e.name)) node.project_root = true;
                continue;
            }
            if (e.is_link || (e.type != EntryType::regular && e.type != EntryType::unknown))
                continue;
            const std::string name = path_to_text(fs::path(e.name));
            if (!is_project_activity_file(name) || excluded(e.name)) continue;
            if (marker_bits_for_file_name(name) != 0) node.project_root = true;
            if (auto st = safe_lstat(join_walk_path(folder, fs::path(e.name))))
                node.newest = std::max(node.newest, mtime_seconds(*st));
        }
        if (node.project_root) node.path = path_to_text(folder);
    }
    branch_.push_back(std::move(node));
}

void ProjectActivity::note(std::size_t slot) {
    if (branch_.empty()) return;
    if (notes_.size() <= slot) notes_.resize(slot + 1);
    Node* project = nullptr;
    for (auto it = branch_.rbegin(); it != branch_.rend(); ++it) {
        if (!it->counts) continue;
        // The nearest counting folder is the fallback while the search goes on upward for a real
        // project root.
        if (project == nullptr) project = &*it;
        if (it->project_root) {
            project = &*it;
            break;
        }
    }
    if (project == nullptr) return;
    // No root above: the project is the folder itself, named only now.
    if (project->path.empty() && project == &branch_.back()) project->path = path_to_text(current_);
    project->waiting.push_back(slot);
}

void ProjectActivity::finish() {
    close(0);
}

}  // namespace clearvane
