// Settings document: reading any bytes, migrating and coercing never throws, and the
// document written from what was read reads back to the same settings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "storage/json_files.hpp"
#include "storage/settings.hpp"

using namespace clearvane;

namespace {

bool same(const UserSettings& a, const UserSettings& b) {
    return a.scan_root == b.scan_root && a.include_low == b.include_low &&
           a.include_review == b.include_review && a.include_caution == b.include_caution &&
           a.confirm_before_cleanup == b.confirm_before_cleanup && a.scan_mode == b.scan_mode &&
           a.min_age_days == b.min_age_days && a.min_size_mb == b.min_size_mb &&
           a.saved_workspaces == b.saved_workspaces &&
           a.custom_targets_enabled == b.custom_targets_enabled &&
           a.custom_target_names == b.custom_target_names &&
           a.exclude_entries == b.exclude_entries &&
           a.disabled_builtin_rule_keys == b.disabled_builtin_rule_keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json document = parse_json_lenient(text);
    if (!document.is_object()) document = nlohmann::ordered_json::object();
    migrate_settings_document(document);
    const UserSettings first = user_settings_from_document(document);

    // What a save writes must load to the same settings, and saving that again must
    // give the same bytes: the first save is the fixed point.
    const std::string written = dump_json_pretty(build_settings_document(first));
    nlohmann::ordered_json reread = parse_json_lenient(written);
    FUZZ_REQUIRE(reread.is_object(), written);
    migrate_settings_document(reread);
    const UserSettings second = user_settings_from_document(reread);
    FUZZ_REQUIRE(same(first, second), written);
    const std::string rewritten = dump_json_pretty(build_settings_document(second));
    FUZZ_REQUIRE(rewritten == written, written + "\n---\n" + rewritten);
    FUZZ_REQUIRE(second.saved_workspaces.size() <= MAX_SAVED_WORKSPACES, written);
    return 0;
}
