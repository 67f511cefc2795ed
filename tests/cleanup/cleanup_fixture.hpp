#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cleanup/recycle.hpp"
#include "core/rules.hpp"
#include "platform/path_text.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/walk.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {

// A temporary workspace with HOME pointed into it, so nothing a test does reaches
// the real home folder.
class CleanupWorkspace {
  public:
    CleanupWorkspace() : home_("HOME", path_to_text(tree_.dir("home"))) { tree_.dir("ws"); }

    const TempTree& tree() const { return tree_; }
    std::filesystem::path root() const { return tree_.path("ws"); }
    std::filesystem::path ws(const std::string& relative) const {
        return tree_.path("ws/" + relative);
    }
    std::filesystem::path home() const { return tree_.path("home"); }

    // A Node project "ws/<project>" with a "dist" build folder holding one file.
    std::filesystem::path node_project_with_dist(const std::string& project) const {
        tree_.file_with("ws/" + project + "/package.json", "{}");
        tree_.file_with("ws/" + project + "/dist/main.js", "console.log(1);");
        return ws(project + "/dist");
    }

  private:
    TempTree tree_;
    ScopedEnv home_;
};

inline bool starts_with_custom(const std::string& key) {
    return key.rfind(CUSTOM_RULE_PREFIX, 0) == 0;
}

// The item a scan would report for this path under this built-in or custom rule.
inline CleanupItem item_for(const std::filesystem::path& path, const std::string& rule_key) {
    if (starts_with_custom(rule_key)) {
        return item_from_path(path,
                              make_custom_target_rule(rule_key.substr(CUSTOM_RULE_PREFIX.size())));
    }
    const CleanupRule* rule = find_rule(rule_key);
    if (rule == nullptr) throw std::runtime_error("unknown rule " + rule_key);
    return item_from_path(path, *rule);
}

// Moves paths into a holding folder inside the test tree, the way the Recycle Bin
// takes them out of their place; nothing is ever deleted.
class HoldingBin {
  public:
    explicit HoldingBin(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }

    void take(const std::filesystem::path& path) {
        std::filesystem::rename(path, folder_ / std::to_string(++count_));
        taken_.push_back(path);
    }

    const std::vector<std::filesystem::path>& taken() const { return taken_; }

  private:
    std::filesystem::path folder_;
    int count_ = 0;
    std::vector<std::filesystem::path> taken_;
};

}  // namespace clearvane::testing
