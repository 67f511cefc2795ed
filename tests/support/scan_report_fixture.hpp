/*
 * Holds a matching set of scan report input and expected output: the items, the header, the rows
 * and a verdict function. The last column of the rows is the verdict's text, so the rows hold just
 * for a report made with fake_verdict. A change to an item, a column or a verdict needs the same
 * change in the expected text.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/records.hpp"

// Two candidates whose report rows need quoting, a non-ASCII path and a long-path note, with
// the exact bytes the scan report holds for them.
namespace clearvane::testing {

// The column names in the order the row values follow; the line ends in CRLF like the rows.
inline const std::string HEADER =
    "selected,risk,path_safety,longest_path_chars,long_path_truncated,long_path_note,category,"
    "type,size_bytes,size,file_count,age_days,modified,path,reason,cleanup_time_safety\r\n";

inline std::vector<CleanupItem> fixture_items() {
    CleanupItem first;
    first.path = "/work/app, v2/node_modules";
    first.rule_key = "node_modules";
    first.category = "Node modules";
    first.risk = REVIEW_RISK;
    first.item_type = ItemKind::folder;
    // Written in the size column as 1536 / 1024 = "1.50 KB", beside the raw byte count.
    first.size_bytes = 1536;
    first.file_count = 1234;
    first.age_days = 3;
    first.reason = "Says \"rebuildable\"";
    first.selected = true;
    first.longest_path_chars = 57;

    CleanupItem second;
    second.path = "/work/caf\xC3\xA9/.DS_Store";
    second.rule_key = "os_junk";
    second.category = "OS metadata files";
    second.risk = LOW_RISK;
    second.item_type = ItemKind::file;
    second.size_bytes = 0;
    second.file_count = 0;
    second.age_days = -1;
    // The line break inside the field stays a bare LF within quotes, while the row itself ends in
    // CRLF.
    second.reason = "line one\nline two";
    second.long_path_warning = true;
    second.long_path_truncated = true;
    second.long_path_note = "Deep paths: 250 characters";
    second.longest_path_chars = 250;
    return {first, second};
}

// A field is quoted when it holds a comma, a quote or a line break, and inner quotes are doubled.
// A failed verdict appears as "BLOCKED: " plus its text.
inline const std::string FIXTURE_ROWS =
    "True,Review Needed,OK,57,False,,Node modules,Folder,1536,1.50 KB,1234,3,Unknown,"
    "\"/work/app, v2/node_modules\",\"Says \"\"rebuildable\"\"\",Validated.\r\n"
    "False,Low Risk,Long path,250,True,Deep paths: 250 characters,OS metadata files,File,0,0 B,0,"
    "-1,Unknown,/work/caf\xC3\xA9/.DS_Store,\"line one\nline two\","
    "BLOCKED: Path no longer exists.\r\n";

// Passes every candidate except the ".DS_Store" file.
inline std::pair<bool, std::string> fake_verdict(const CleanupItem& item) {
    if (item.path.ends_with(".DS_Store")) return {false, "Path no longer exists."};
    return {true, "Validated."};
}

}  // namespace clearvane::testing
