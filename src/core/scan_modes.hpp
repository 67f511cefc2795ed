#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace clearvane {

inline const std::string SCAN_MODE_CONSERVATIVE = "Conservative (Lowest risk)";
inline const std::string SCAN_MODE_NODE_ONLY = "Node modules only";
inline const std::string SCAN_MODE_RECOMMENDED = "Recommended";
inline const std::string SCAN_MODE_COMPREHENSIVE = "Comprehensive (Caution)";
inline const std::string SCAN_MODE_CUSTOM = "Custom";
inline const std::string DEFAULT_SCAN_MODE = SCAN_MODE_CONSERVATIVE;

// The scan modes in the selector's order; the texts above are their names on screen and in
// the settings document.
enum class ScanMode { conservative, node_only, recommended, comprehensive, custom };
inline constexpr ScanMode DEFAULT_SCAN_MODE_VALUE = ScanMode::conservative;
const std::string& scan_mode_text(ScanMode mode);
// A mode's name or one of its older aliases, trimmed; anything else is the default mode.
ScanMode parse_scan_mode(const std::optional<std::string>& text);

struct ScanModePreset {
    bool include_low = false;
    bool include_review = false;
    bool include_caution = false;
    bool auto_select_low = false;
    std::vector<std::string> only_rule_keys;
    std::vector<std::string> enabled_rule_keys;
};

// Every mode, in the selector's order.
inline constexpr ScanMode ALL_SCAN_MODES[] = {ScanMode::conservative, ScanMode::node_only,
                                              ScanMode::recommended, ScanMode::comprehensive,
                                              ScanMode::custom};
const std::vector<std::string>& SCAN_MODE_VALUES();
const std::map<ScanMode, ScanModePreset>& SCAN_MODE_PRESETS();
// Older names of the modes, still read from settings written by earlier versions.
const std::map<std::string, ScanMode>& SCAN_MODE_ALIASES();
const std::map<ScanMode, std::string>& SCAN_MODE_DESCRIPTIONS();

// The preset of a mode; none for Custom.
const ScanModePreset* scan_mode_preset(ScanMode mode);
const std::string& scan_mode_description(ScanMode mode);

// Scope flags of one scan.
struct ScanScope {
    ScanMode mode = DEFAULT_SCAN_MODE_VALUE;
    bool include_low = true;
    bool include_review = false;
    bool include_caution = false;
};

std::optional<std::set<std::string>> scan_mode_rule_key_limit(ScanMode mode);
bool caution_rules_available();
bool risk_is_enabled_by_categories(RiskLevel risk, bool include_low, bool include_review,
                                   bool include_caution);
bool rule_is_active_for_scan_scope(const CleanupRule& rule, ScanMode mode, bool include_low,
                                   bool include_review, bool include_caution);
std::string scan_category_label_for_risk(RiskLevel risk);
std::string scan_scope_label(ScanMode mode, RiskLevel risk);
std::string artifact_group_summary(const std::string& group_key);

// Built-in rule keys that take part in a scan: active for the scope and not disabled.
std::set<std::string> enabled_rule_keys_for_scope(const ScanScope& scope,
                                                  const std::set<std::string>& disabled_keys);

}  // namespace clearvane
