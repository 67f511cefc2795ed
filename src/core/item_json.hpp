#pragma once

#include <string>
#include <vector>

#include "core/records.hpp"

namespace clearvane {

// Shortest round-trip decimal form of a double, always with a fractional part in
// fixed notation ("12.0", "1718000000.123456"), exponent form outside 1e-4..1e16.
std::string format_json_double(double value);

// A JSON string literal, pure ASCII: non-ASCII as \uXXXX (surrogate pairs beyond
// the basic plane). Bytes that are not valid UTF-8 (POSIX file names) are written
// as lone low surrogates \udc80-\udcff, the convention that lets Python and other
// readers recover the exact bytes of the name.
std::string json_quote_ascii(const std::string& text);

// The command line's output: a JSON array of items, two-space indentation,
// members in the record's declaration order. With `details` every object ends with
// "frees_bytes", "shared_files" and "project_last_change" as well.
std::string items_to_json(const std::vector<CleanupItem>& items, bool details = false);

}  // namespace clearvane
