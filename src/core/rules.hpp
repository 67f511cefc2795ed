#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/records.hpp"

namespace clearvane {

// The ordered catalogue of built-in rules. Order is behaviour: the first match wins.
const std::vector<CleanupRule>& RULES();

// The rule with this key, or nullptr when the catalogue has none.
const CleanupRule* find_rule(const std::string& key);

// Keys of all built-in rules in catalogue order.
std::vector<std::string> all_rule_keys();

// Ordered (group key, label) pairs.
const std::vector<std::pair<std::string, std::string>>& ARTIFACT_GROUP_LABELS();
// Insight groups in display order.
const std::vector<std::string>& INSIGHT_GROUPS();

std::string rule_artifact_group(const CleanupRule& rule);
std::string insight_group_for_rule_key(const std::string& rule_key);
std::string insight_group_for_item(const CleanupItem& item);

}  // namespace clearvane
