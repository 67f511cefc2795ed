#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/records.hpp"

namespace clearvane {

inline constexpr std::uint64_t WINDOWS_LONG_PATH_WARNING_CHARS = 240;
inline constexpr std::uint64_t WINDOWS_RECYCLE_CONFIDENCE_LIMIT = 248;
inline constexpr std::uint64_t LONG_PATH_SCAN_ENTRY_LIMIT = 5000;
inline constexpr std::uint64_t LONG_PATH_CLEANUP_SCAN_ENTRY_LIMIT = 12000;

struct PathLengthAssessment {
    std::uint64_t longest_path_chars = 0;
    std::uint64_t long_path_count = 0;
    std::string sample_path;
    bool truncated = false;

    static PathLengthAssessment make(std::int64_t longest, std::int64_t long_count,
                                     std::string sample, bool truncated);

    bool warning() const;
    bool recycle_uncertain() const;
    std::string note() const;
};

// Accumulates observations; the scan's sizing pass and the re-assessment share it.
class PathLengthObserver {
  public:
    // text: the absolute resolved path text; chars: its length in code points.
    void observe(const std::string& text, std::uint64_t chars);
    void observe(const std::string& text);
    void mark_capped() { truncated_ = true; }
    PathLengthAssessment result() const;

  private:
    std::uint64_t longest_ = 0;
    std::uint64_t long_count_ = 0;
    std::string sample_;
    bool truncated_ = false;
};

// Length in code points of the path's absolute text with links resolved as far as
// they exist (the unresolved text when resolving fails).
std::uint64_t path_length_chars(const std::filesystem::path& path);

PathLengthAssessment assess_path_length_risk(
    const std::filesystem::path& path, bool inspect_children = true,
    std::uint64_t max_entries = LONG_PATH_SCAN_ENTRY_LIMIT);

std::string item_path_safety_label(const CleanupItem& item);

}  // namespace clearvane
