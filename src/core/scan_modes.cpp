/*
 * Holds the tables of the scan modes and decides which built-in rules take part in a scan. A saved
 * text becomes a ScanMode through parse_scan_mode; the mode then picks its preset, description and
 * key limit. enabled_rule_keys_for_scope walks the catalogue and asks
 * rule_is_active_for_scan_scope about each rule, which goes by the key limit if the mode has one
 * and by the risk flags otherwise. The tables are built on first use and live until the program
 * ends, so references and pointers into them stay valid.
 */
#include "core/scan_modes.hpp"

#include <algorithm>

#include "core/rules.hpp"
#include "core/text.hpp"

namespace clearvane {

// Each text must sit at the index equal to its enumerator's value, because scan_mode_text and
// parse_scan_mode cast between the two. A mode added or moved in the enum has to be added or moved
// here as well.
const std::vector<std::string>& SCAN_MODE_VALUES() {
    static const std::vector<std::string> values = {SCAN_MODE_CONSERVATIVE, SCAN_MODE_NODE_ONLY,
                                                    SCAN_MODE_RECOMMENDED, SCAN_MODE_COMPREHENSIVE,
                                                    SCAN_MODE_CUSTOM};
    return values;
}

// The braces fill ScanModePreset in field order: low, review, caution, automatic selection of low,
// then the two key lists. Only node_only names rule keys, so it is the only mode limited by key
// rather than by risk. Custom has no entry, and lookups must allow for that.
const std::map<ScanMode, ScanModePreset>& SCAN_MODE_PRESETS() {
    static const std::map<ScanMode, ScanModePreset> presets = {
        {ScanMode::conservative, {true, false, false, false, {}, {}}},
        {ScanMode::node_only, {false, true, false, false, {"node_modules"}, {"node_modules"}}},
        {ScanMode::recommended, {true, true, false, false, {}, {}}},
        {ScanMode::comprehensive, {true, true, true, false, {}, {}}},
    };
    return presets;
}

const std::map<std::string, ScanMode>& SCAN_MODE_ALIASES() {
    static const std::map<std::string, ScanMode> aliases = {
        {"Conservative", ScanMode::conservative},
        {"Conservative (Least risk)", ScanMode::conservative},
        {"Conservative (Lowest risk)", ScanMode::conservative},
        {"Node modules only (Least risk)", ScanMode::node_only},
        {"Node modules only", ScanMode::node_only},
        {"Node modules", ScanMode::node_only},
        {"Node dependencies only", ScanMode::node_only},
        {"Node cleanup scan", ScanMode::node_only},
        {"Comprehensive (Includes caution categories)", ScanMode::comprehensive},
        {"Comprehensive", ScanMode::comprehensive},
    };
    return aliases;
}

const std::map<ScanMode, std::string>& SCAN_MODE_DESCRIPTIONS() {
    static const std::map<ScanMode, std::string> descriptions = {
        {ScanMode::conservative,
         "Conservative (Lowest risk): generated caches, reports, bytecode, and project metadata "
         "only. Lowest-impact scan; review before cleanup."},
        {ScanMode::node_only,
         "Node modules only: focused scan for node_modules dependency folders. Usually "
         "rebuildable, but projects may need dependencies reinstalled afterward."},
        {ScanMode::recommended,
         "Recommended: broader scan for common rebuildable developer artifacts, including "
         "dependencies, reports, framework caches, and build outputs. Review before cleanup."},
        {ScanMode::comprehensive,
         "Comprehensive (Caution): includes caution categories such as project temp/log folders "
         "and project-local package-manager caches. Review carefully before selecting anything."},
        {ScanMode::custom,
         "Custom: using your saved scan categories, target preferences, custom targets, and "
         "exclusions."},
    };
    return descriptions;
}

// Indexes without a range check, so mode must be one of the enumerators.
const std::string& scan_mode_text(ScanMode mode) {
    return SCAN_MODE_VALUES()[static_cast<std::size_t>(mode)];
}

// Matching is exact after trimming, including case: " Recommended " is found at index 2 and
// becomes recommended, while "recommended" falls back to the default. Current names are tried
// before aliases, and a missing text is treated like an empty one.
ScanMode parse_scan_mode(const std::optional<std::string>& text) {
    // Trimmed of ASCII white space and the Unicode spaces.
    const std::string name = trim_space(text.value_or(""));
    const auto& values = SCAN_MODE_VALUES();
    if (const auto found = std::find(values.begin(), values.end(), name); found != values.end())
        return static_cast<ScanMode>(found - values.begin());
    const auto& aliases = SCAN_MODE_ALIASES();
    const auto alias = aliases.find(name);
    return alias == aliases.end() ? DEFAULT_SCAN_MODE_VALUE : alias->second;
}

// The pointer refers into the static table; the caller must not delete it and must check it for
// null.
const ScanModePreset* scan_mode_preset(ScanMode mode) {
    const auto& presets = SCAN_MODE_PRESETS();
    const auto found = presets.find(mode);
    return found == presets.end() ? nullptr : &found->second;
}

// at() throws std::out_of_range for a mode without an entry, so a new mode needs a description
// too.
const std::string& scan_mode_description(ScanMode mode) {
    return SCAN_MODE_DESCRIPTIONS().at(mode);
}

// No value means that keys don't restrict the mode, which is not the same as an empty set: that
// would shut out every rule. Empty lists in a preset therefore become no value. When both lists
// are filled, only_rule_keys wins.
std::optional<std::set<std::string>> scan_mode_rule_key_limit(ScanMode mode) {
    const auto& presets = SCAN_MODE_PRESETS();
    auto it = presets.find(mode);
    if (it == presets.end()) return std::nullopt;
    const auto& keys = !it->second.only_rule_keys.empty() ? it->second.only_rule_keys
                                                          : it->second.enabled_rule_keys;
    if (keys.empty()) return std::nullopt;
    return std::set<std::string>(keys.begin(), keys.end());
}

bool caution_rules_available() {
    const auto& rules = RULES();
    return std::any_of(rules.begin(), rules.end(),
                       [](const CleanupRule& r) { return r.risk == HIGH_RISK; });
}

bool risk_is_enabled_by_categories(RiskLevel risk, bool include_low, bool include_review,
                                   bool include_caution) {
    switch (risk) {
        case RiskLevel::low:
            return include_low;
        case RiskLevel::review:
            return include_review;
        case RiskLevel::caution:
            // The caution flag has no effect while the catalogue holds no high-risk rule.
            return include_caution && caution_rules_available();
    }
    return false;
}

// A key limit replaces the flags altogether. Under node_only the rule "node_modules" is active
// even with include_review off, and other rules stay out even with all flags on. The flags come
// from the caller; those in the mode's preset are not consulted here.
bool rule_is_active_for_scan_scope(const CleanupRule& rule, ScanMode mode, bool include_low,
                                   bool include_review, bool include_caution) {
    auto limit = scan_mode_rule_key_limit(mode);
    if (limit) return limit->count(rule.key) > 0;
    return risk_is_enabled_by_categories(rule.risk, include_low, include_review, include_caution);
}

std::string scan_category_label_for_risk(RiskLevel risk) {
    switch (risk) {
        case RiskLevel::low:
            return "Generated caches, reports, and metadata";
        case RiskLevel::review:
            return "Rebuildable dependencies and build outputs";
        case RiskLevel::caution:
            return "Advanced/caution categories";
    }
    return "Unknown scan category";
}

std::string scan_scope_label(ScanMode mode, RiskLevel risk) {
    if (mode == ScanMode::node_only) return "Node modules only scan mode";
    return scan_category_label_for_risk(risk);
}

// Builds a short sample of the names that a group's rules look for. Samples keep catalogue order,
// and a name shared by several rules appears once.
std::string artifact_group_summary(const std::string& group_key) {
    std::vector<std::string> samples;
    for (const auto& rule : RULES()) {
        if (rule_artifact_group(rule) != group_key) continue;
        std::vector<std::string> own;
        // One rule offers at most eight samples: four exact names, two prefixes and two suffixes,
        // the latter two shown without a wildcard.
        for (std::size_t i = 0; i < rule.exact_names.size() && i < 4; ++i)
            own.push_back(rule.exact_names[i]);
        for (std::size_t i = 0; i < rule.prefixes.size() && i < 2; ++i)
            own.push_back(rule.prefixes[i]);
        for (std::size_t i = 0; i < rule.suffixes.size() && i < 2; ++i)
            own.push_back(rule.suffixes[i]);
        // A rule tied to parent folders shows its first three samples under the first parent only:
        // parent "p" with a, b, c, d gives "p/a", "p/b" and "p/c".
        if (!rule.parent_names.empty()) {
            std::vector<std::string> joined;
            for (std::size_t i = 0; i < own.size() && i < 3; ++i) {
                joined.push_back(rule.parent_names.front() + "/" + own[i]);
            }
            own = std::move(joined);
        }
        for (auto& s : own) {
            if (std::find(samples.begin(), samples.end(), s) == samples.end()) samples.push_back(s);
        }
    }
    // Reached for an unknown group key as well as for a group whose rules yield no sample.
    if (samples.empty()) return "No built-in targets in this group.";
    std::string text;
    for (std::size_t i = 0; i < samples.size() && i < 10; ++i) {
        if (i) text += ", ";
        text += samples[i];
    }
    // Exactly ten samples end without the dots; an eleventh is dropped and adds them.
    if (samples.size() > 10) text += " ...";
    return text;
}

// A disabled key wins over the mode, so node_only with "node_modules" disabled gives an empty set.
// The set is sorted by key and loses catalogue order, so code that depends on the first match must
// walk RULES() and use this only as a filter.
std::set<std::string> enabled_rule_keys_for_scope(const ScanScope& scope,
                                                  const std::set<std::string>& disabled_keys) {
    std::set<std::string> keys;
    for (const auto& rule : RULES()) {
        if (disabled_keys.count(rule.key)) continue;
        if (rule_is_active_for_scan_scope(rule, scope.mode, scope.include_low, scope.include_review,
                                          scope.include_caution)) {
            keys.insert(rule.key);
        }
    }
    return keys;
}

}  // namespace clearvane
