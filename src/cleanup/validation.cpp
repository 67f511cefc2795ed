/*
 * Re-checks one approved cleanup item against the disk before it may be moved.
 * validate_cleanup_target runs its checks in a fixed order and returns the first refusal as a
 * note, so a later check can build on what an earlier one has established. The checks cover
 * existence, location, links, file type, path length and the rule that flagged the item. The small
 * helpers turn a missing status or a failed path resolution into a plain "no", which ends in
 * refusal. The state kept between calls is a pair of constant key sets, each built on first use.
 */
#include "cleanup/validation.hpp"

#include <exception>
#include <vector>

#include "core/rules.hpp"
#include "core/text.hpp"
#include "platform/file_status.hpp"
#include "platform/links.hpp"
#include "platform/os.hpp"
#include "platform/path_text.hpp"
#include "platform/unicode.hpp"
#include "scanner/exclusions.hpp"
#include "scanner/guards.hpp"
#include "scanner/path_length.hpp"
#include "scanner/project_context.hpp"
#include "scanner/walk.hpp"

namespace clearvane {

namespace fs = std::filesystem;

const std::set<std::string>& REVALIDATE_MARKER_RULES() {
    // A function-local static is built once, even when threads race to the first call, so the
    // returned reference stays valid for later callers.
    static const std::set<std::string> keys = {
        "cmake_build",
        "composer_vendor",
        "dotnet_build",
        "elixir_build_artifacts",
        "flutter_dart_artifacts",
        "generic_build",
        "gradle_project_cache",
        "javascript_cache",
        "javascript_test_artifacts",
        "javascript_test_reports",
        "mobile_framework_artifacts",
        "node_package_manager_caches",
        "project_log_folders",
        "project_temp_folders",
        "python_test_state",
        "ruby_bundle_dependencies",
        "rust_java_target",
        "swift_build_artifacts",
        "visual_studio_cache",
        "yarn_project_cache",
        "zig_build_artifacts",
    };
    return keys;
}

namespace {

// Stands in for the enabled rules when a caller passes an empty set, so an empty set widens the
// check to the whole catalogue instead of matching nothing.
const std::set<std::string>& all_rule_key_set() {
    static const std::set<std::string> keys = [] {
        const auto list = all_rule_keys();
        return std::set<std::string>(list.begin(), list.end());
    }();
    return keys;
}

bool is_custom_rule_key(const std::string& key) {
    return starts_with(key, CUSTOM_RULE_PREFIX);
}

// Components of a resolved path without the empty one a trailing separator leaves.
std::vector<std::string> comparable_components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        std::string text = path_to_text(part);
        // Iterating "/work/" yields a final empty part. Kept, it would be compared with the child
        // name in "/work/app" and make the root reject its own contents.
        if (text.empty()) continue;
        // Case is folded on Windows alone, so "C:\Work" and "c:\work" compare equal there, while
        // other systems compare names exactly.
        parts.push_back(is_windows() ? unicode_lower(text) : text);
    }
    return parts;
}

bool exists_following_links(const fs::path& path) {
    return safe_stat(path).has_value();
}

// A path without a status counts as not being a directory, so the caller refuses it.
bool is_directory_following_links(const fs::path& path) {
    auto status = safe_stat(path);
    return status && status->type == EntryType::directory;
}

bool is_regular_file_following_links(const fs::path& path) {
    auto status = safe_stat(path);
    return status && status->type == EntryType::regular;
}

OkNote refused(std::string note) {
    return OkNote{false, std::move(note)};
}

}  // namespace

bool path_within_root(const fs::path& path, const fs::path& root) {
    try {
        fs::path resolved_path;
        fs::path resolved_root;
        if (!try_resolve_non_strict(path, resolved_path)) return false;
        if (!try_resolve_non_strict(root, resolved_root)) return false;
        // Whole components are compared, not text prefixes: with root "/work/app", the path
        // "/work/app2/x" fails at "app2" against "app", although its text begins with the root's.
        const auto path_parts = comparable_components(resolved_path);
        const auto root_parts = comparable_components(resolved_root);
        // An empty root list would let the loop below accept every path, so it is refused. The
        // size test also keeps path_parts[i] in range. A path equal to the root passes.
        if (root_parts.empty() || path_parts.size() < root_parts.size()) return false;
        for (std::size_t i = 0; i < root_parts.size(); ++i) {
            if (path_parts[i] != root_parts[i]) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string long_path_manual_guidance(const fs::path& /*path*/) {
    return "Manual cleanup guidance: because this target contains Windows-long-path risk, "
           "Clearvane will not send it to the Recycle Bin. Open the project folder, rebuild or "
           "reinstall dependencies after cleanup, and consider moving the project closer to the "
           "drive root before removing deeply nested generated folders.";
}

std::string windows_recycle_long_path_block_reason(const fs::path& path, bool expected_folder) {
    // An empty string means "no objection", so other systems skip the length assessment
    // altogether.
    if (!is_windows()) return "";
    const PathLengthAssessment assessment =
        assess_path_length_risk(path, expected_folder, LONG_PATH_CLEANUP_SCAN_ENTRY_LIMIT);
    if (!assessment.recycle_uncertain()) return "";
    return "Refused: Windows long-path safety block. " + assessment.note() + " " +
           long_path_manual_guidance(path);
}

OkNote validate_cleanup_target(const CleanupItem& item, const std::optional<fs::path>& scan_root,
                               const std::set<std::string>& enabled_rules) {
    const fs::path path = path_from_text(item.path);
    const bool expected_folder = item.item_type == ItemKind::folder;
    // Both operands are const set lvalues, so this binds a reference and copies no set.
    const std::set<std::string>& enabled =
        enabled_rules.empty() ? all_rule_key_set() : enabled_rules;

    try {
        if (!exists_following_links(path)) return refused("Path no longer exists.");
        // Without a scan root this check is skipped and the remaining ones still apply.
        if (scan_root && !path_within_root(path, *scan_root)) {
            return refused("Refused: target is outside the folder that was scanned.");
        }
        if (is_drive_root(path) || is_windows_drive_root(path)) {
            return refused("Refused: target is a drive/root folder.");
        }
        if (path_is_probably_system(path)) {
            return refused("Refused: target is inside a protected system location.");
        }
        if (path_is_likely_appdata_or_installed_app(path)) {
            // The item is refused either way; the lookup just picks a note that names the tool
            // folder when a rule is found.
            if (const ToolPlaceRule* rule = tool_place_rule_for(path)) {
                return refused("Refused: target is inside an installed tool, IDE or SDK folder (" +
                               rule->name + ").");
            }
            return refused(
                "Refused: target is inside AppData or an installed-application location.");
        }
        if (path_is_likely_installed_app_or_game_library(path)) {
            return refused(
                "Refused: target appears to be inside an installed game/app/toolchain library, "
                "not a developer workspace.");
        }
        // The folder and file checks further down follow links, so a link to a folder would pass
        // them. It has to be caught here, before they run.
        if (is_symlink_or_junction(path)) {
            return refused("Refused: target is now a symlink or junction.");
        }
        if (path_target_name_is_protected(path)) {
            return refused("Refused: " + path_name_text(path) + " is a protected target name.");
        }
        // The type recorded at scan time must still hold, because a folder may have been replaced
        // by a file of the same name since then.
        if (expected_folder && !is_directory_following_links(path)) {
            return refused("Refused: target was scanned as a folder but is no longer a folder.");
        }
        if (!expected_folder && !is_regular_file_following_links(path)) {
            return refused("Refused: target was scanned as a file but is no longer a file.");
        }
        if (std::string reason = windows_recycle_long_path_block_reason(path, expected_folder);
            !reason.empty()) {
            return refused(std::move(reason));
        }
        const bool custom = is_custom_rule_key(item.rule_key);
        // Custom items have no catalogue rule to look up. They must be folders and are matched
        // against the data stored in the item itself.
        if (custom) {
            if (!expected_folder || !custom_target_matches_item_rule(item, path)) {
                return refused(
                    "Refused: custom target no longer matches its original project-context rule.");
            }
        } else {
            const CleanupRule* rule = expected_folder ? first_matching_dir_rule(path, enabled)
                                                      : first_matching_file_rule(path, enabled);
            // Matching some rule is not enough: the first match must carry the original key. An
            // item flagged as "cmake_build" whose folder now matches "generic_build" first is
            // refused.
            if (rule == nullptr || rule->key != item.rule_key) {
                return refused(
                    "Refused: target no longer matches the cleanup rule that originally flagged "
                    "it.");
            }
        }
        // The marker lookup comes last in the condition, so it runs just for custom folders and
        // those whose key is in REVALIDATE_MARKER_RULES.
        if (expected_folder && (custom || REVALIDATE_MARKER_RULES().count(item.rule_key) > 0) &&
            folder_has_top_level_project_marker(path)) {
            return refused("Refused: target itself now looks like a project/repository root.");
        }
        // Unlike the marker check, this one applies to folders of any rule.
        if (expected_folder && has_protected_direct_child(path)) {
            return refused(
                "Refused: target contains protected direct children such as .git or .env.");
        }
    } catch (const std::exception& error) {
        // A check that breaks must never let an item through.
        return refused(std::string("Refused: validation could not complete: ") + error.what());
    }
    return OkNote{true, "Validated."};
}

// Forwards unchanged, so both names give the same verdict for the same arguments.
OkNote validate_cleanup_candidate(const CleanupItem& item, const std::optional<fs::path>& scan_root,
                                  const std::set<std::string>& enabled_rules) {
    return validate_cleanup_target(item, scan_root, enabled_rules);
}

}  // namespace clearvane
