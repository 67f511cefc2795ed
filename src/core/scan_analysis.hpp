#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/insights.hpp"
#include "core/records.hpp"
#include "core/scan_modes.hpp"

namespace clearvane {

// Size and count of the candidates in one cell of the category-by-risk matrix.
struct AnalysisCell {
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;

    bool operator==(const AnalysisCell&) const = default;
};

struct CategoryRiskRow {
    std::string group;
    AnalysisCell low;
    AnalysisCell review;
    AnalysisCell caution;
    AnalysisCell other;  // risks outside the three levels: counted in total only
    AnalysisCell total;
};

// One section of the suggested review order: up to three lines, largest first.
struct ReviewSection {
    std::string title;
    std::string note;
    std::vector<std::string> lines;
};

// One risk level's column of the risk details: up to five lines and how many more.
struct RiskColumn {
    RiskLevel risk = LOW_RISK;
    std::string heading;  // "{count} item(s) • {size}"
    std::vector<std::string> lines;
    std::uint64_t more = 0;
};

// Everything the scan analysis window shows, computed once from the candidate list.
struct ScanAnalysis {
    std::uint64_t candidate_count = 0;
    std::uint64_t total_bytes = 0;
    std::vector<InsightRow> chart_rows;  // at most ANALYSIS_CHART_ROWS
    std::string largest_category;        // "{group} • {size}"
    std::string largest_item;            // "{name} • {size text}", "" without candidates
    std::vector<ReviewSection> review_sections;
    std::vector<RiskColumn> risk_columns;
    std::vector<CategoryRiskRow> matrix;
    std::vector<std::size_t> largest;  // indices into the list, at most ANALYSIS_LARGEST_ROWS
};

inline constexpr std::size_t ANALYSIS_CHART_ROWS = 5;
inline constexpr std::size_t ANALYSIS_LARGEST_ROWS = 50;

ScanAnalysis analyze_scan(const std::vector<CleanupItem>& items);

// "—" for an empty cell, else "{size} / {count}".
std::string analysis_cell_text(const AnalysisCell& cell);

// The note under the summary for a scan mode.
std::string scan_mode_note(ScanMode scan_mode);

// The last component of the path, or the whole path shortened to 28 when it has none, then
// shortened to max_len.
std::string analysis_item_name(const std::string& path, int max_len);

// Indices of the items, largest first; equal sizes keep list order.
std::vector<std::size_t> largest_first(const std::vector<CleanupItem>& items);

}  // namespace clearvane
