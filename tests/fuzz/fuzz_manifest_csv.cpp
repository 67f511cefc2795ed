// CSV manifest: whatever the texts of the records (quotes, commas, line breaks, odd
// bytes), the file is valid UTF-8 and a CSV reader gets back one row per record with every
// column, each text exactly recoverable from its "\xHH" escapes; and the JSON manifest's
// form reads back equal for valid text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "cleanup/manifest.hpp"
#include "fuzz_support.hpp"
#include "platform/utf8.hpp"
#include "storage/json_files.hpp"

using namespace clearvane;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses the CSV's escapes: "\xHH" is one byte, any other backslash is itself.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            hex_value(text[i + 2]) >= 0 && hex_value(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A strict reader of the CSV dialect the manifest writes: fields quoted only when
// needed, "" inside quotes, CR LF between rows.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                continue;
            }
            field += c;
            ++i;
            continue;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
            ++i;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            i += 2;
        } else {
            field += c;
            ++i;
        }
    }
    if (quoted) fuzz::property_failed("unterminated quoted field", text);
    if (!field.empty() || !row.empty()) fuzz::property_failed("last row without CR LF", text);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<CleanupAuditRecord> records;
    std::vector<std::string> notes, paths;
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        CleanupAuditRecord record = nlohmann::ordered_json::object();
        record["status"] = "moved";
        record["ok"] = in.ConsumeBool();
        notes.push_back(in.ConsumeRandomLengthString(64));
        record["note"] = notes.back();
        record["size_bytes"] = in.ConsumeIntegral<std::int64_t>();
        paths.push_back(in.ConsumeRandomLengthString(128));
        record["path"] = paths.back();
        records.push_back(record);
    }
    const std::string csv = cleanup_manifest_csv(records);
    FUZZ_REQUIRE(csv.rfind("\xEF\xBB\xBF", 0) == 0, csv);
    FUZZ_REQUIRE(clean_utf8(csv, "") == csv, csv);
    const auto rows = read_csv(csv.substr(3));
    FUZZ_REQUIRE(rows.size() == records.size() + 1, csv);
    const auto& header = rows[0];
    std::size_t note_col = header.size(), path_col = header.size();
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (header[c] == "note") note_col = c;
        if (header[c] == "path") path_col = c;
    }
    FUZZ_REQUIRE(note_col < header.size() && path_col < header.size(), csv);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        FUZZ_REQUIRE(rows[r].size() == header.size(), csv);
        FUZZ_REQUIRE(unescaped(rows[r][note_col]) == notes[r - 1], csv);
        FUZZ_REQUIRE(unescaped(rows[r][path_col]) == paths[r - 1], csv);
        FUZZ_REQUIRE(rows[r][1] == (records[r - 1]["ok"].get<bool>() ? "True" : "False"), csv);
    }

    // The JSON form of the same records reads back equal when the texts are valid UTF-8.
    bool valid = true;
    for (const auto& s : notes) valid = valid && fuzz::is_valid_utf8(s);
    for (const auto& s : paths) valid = valid && fuzz::is_valid_utf8(s);
    if (valid) {
        const nlohmann::ordered_json document = records;
        const std::string text = dump_json_pretty(document);
        FUZZ_REQUIRE(parse_json_lenient(text) == document, text);
    }
    return 0;
}
