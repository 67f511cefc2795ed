// Activity log: any file content loads without throwing, every loaded record has a
// readable summary and detail text (valid UTF-8), a record written back as one line reads
// back equal, and the quick record check of the log window agrees with the reader on every
// line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/text.hpp"
#include "fuzz_support.hpp"
#include "storage/activity_log.hpp"
#include "storage/json_files.hpp"
#include "ui_text/activity_log_texts.hpp"

using namespace clearvane;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private home so the log lands in a folder of our own.
    char pattern[] = "/tmp/clearvane-fuzz-log.XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) std::abort();
    ::setenv("HOME", home, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = activity_log_file();
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto records = load_recent_event_records(std::nullopt);
    for (const auto& record : records) {
        FUZZ_REQUIRE(record.is_object(), record.dump());
        const std::string summary = summarize_event_record(record);
        const std::string detail = format_event_detail(record);
        const std::string kind = event_kind(record);
        FUZZ_REQUIRE(fuzz::is_valid_utf8(summary), summary);
        FUZZ_REQUIRE(fuzz::is_valid_utf8(detail), detail);
        FUZZ_REQUIRE(fuzz::is_valid_utf8(kind), kind);

        const std::string line = dump_json_line(record);
        FUZZ_REQUIRE(line.find('\n') == std::string::npos, line);
        FUZZ_REQUIRE(parse_json_lenient(line) == record, line);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t quick_count = 0;
    for (const auto& line : split_lines(text)) {
        const bool record = parse_event_line(line).has_value();
        FUZZ_REQUIRE(is_json_object_text(line) == record, line);
        quick_count += record ? 1 : 0;
    }
    FUZZ_REQUIRE(quick_count == records.size(), "record count");
    const auto limited = load_recent_event_records(std::int64_t{3});
    FUZZ_REQUIRE(limited.size() <= 3 && limited.size() <= records.size(), "limit");
    return 0;
}
