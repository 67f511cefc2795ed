/*
 * Turns the body of an update manifest into an UpdateStatus measured against the running version,
 * then into display texts and a JSON record. A body goes through parse_update_manifest, and the
 * object it returns goes to update_status_from_manifest. The status from there feeds
 * update_status_text, update_notes_text and update_status_to_json. Both version functions split
 * their text with digit_runs, so they agree on what counts as a number. No network access happens
 * here, and failures leave as exceptions.
 */
#include "update/update_check.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/text.hpp"
#include "platform/utf8.hpp"
#include "storage/json_files.hpp"

namespace clearvane {

using nlohmann::ordered_json;

// Cache variables of the build; the defaults name the product's own site.
#ifndef CLEARVANE_UPDATE_MANIFEST_URL
#define CLEARVANE_UPDATE_MANIFEST_URL "https://clearvane.app/updates/windows-stable.json"
#endif
#ifndef CLEARVANE_DOWNLOAD_URL
#define CLEARVANE_DOWNLOAD_URL "https://clearvane.app/download.html"
#endif

const std::string_view UPDATE_MANIFEST_URL = CLEARVANE_UPDATE_MANIFEST_URL;
const std::string_view APP_DOWNLOAD_URL = CLEARVANE_DOWNLOAD_URL;

namespace {

// Keeps the error message short when the server answers with, say, a whole HTML page.
constexpr std::size_t INVALID_JSON_EXCERPT_CHARS = 160;

// A plain range test: std::isdigit is undefined for negative char values, which bytes of non-ASCII
// text can be.
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The digit runs of a version text without their leading zeros ("007" is "7", "0" is "").
std::vector<std::string_view> digit_runs(std::string_view text) {
    // The views point into the caller's text and are valid only while that text lives.
    std::vector<std::string_view> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        // Anything but a digit just separates runs: "v1.10-rc2" gives "1", "10" and "2".
        if (!is_ascii_digit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_ascii_digit(text[end])) ++end;
        // A run of zeros shrinks to an empty view but is still pushed, so later numbers keep their
        // place: "1.0.3" gives "1", "" and "3".
        std::size_t first = i;
        while (first < end && text[first] == '0') ++first;
        runs.push_back(text.substr(first, end - first));
        i = end;
    }
    if (runs.empty()) {
        throw std::invalid_argument("Invalid version: '" + std::string(text) + "'");
    }
    return runs;
}

// Compares two runs without leading zeros as the numbers they spell.
int compare_runs(std::string_view left, std::string_view right) {
    // Without leading zeros the longer run is the larger number, so "10" beats "9". Runs of equal
    // length order as text just as they do as numbers, and the empty run, zero, is below every
    // other.
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Text form of a manifest value where a text is expected. Lists and objects are not text:
// they read as empty (and are never printed, however deeply a hostile body nests them).
std::string text_form(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::string:
            return value.get<std::string>();
        case ordered_json::value_t::boolean:
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
        case ordered_json::value_t::number_float:
            // An unquoted number or boolean reads as its JSON spelling, so a version written as
            // 2.5 becomes "2.5".
            return value.dump();
        default:
            return "";
    }
}

const ordered_json& member(const ordered_json& manifest, const char* key) {
    // One shared null lets a missing key be returned by reference. Otherwise the result points
    // into the manifest and must not outlive it.
    static const ordered_json absent;
    const auto found = manifest.find(key);
    return found == manifest.end() ? absent : *found;
}

// The member's text when it is present and not false, else the fallback.
std::string text_or(const ordered_json& manifest, const char* key, const std::string& fallback) {
    const ordered_json& value = member(manifest, key);
    // A list or object that passes json_truthy gives an empty text here, not the fallback.
    return json_truthy(value) ? text_form(value) : fallback;
}

std::vector<std::string> release_notes_of(const ordered_json& notes) {
    std::vector<std::string> kept;
    // Trimming serves the blank test alone; a kept note retains its surrounding spaces.
    auto keep = [&kept](std::string note) {
        if (!trim_space(note).empty()) kept.push_back(std::move(note));
    };
    if (notes.is_string()) {
        keep(notes.get<std::string>());
    } else if (notes.is_array()) {
        // Numbers and booleans become notes in their JSON spelling, while nulls and nested lists
        // or objects read as empty and are dropped.
        for (const ordered_json& entry : notes) keep(text_form(entry));
    }
    return kept;
}

}  // namespace

std::vector<std::uint64_t> parse_version_tuple(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    for (std::string_view run : digit_runs(text)) {
        std::uint64_t value = 0;
        for (char c : run) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, because unsigned overflow would wrap silently. The
            // maximum is 18446744073709551615: after 1844674407370955161 a digit 5 still fits
            // exactly, while a 6 makes the limit 1844674407370955160 and the value is clamped.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                value = std::numeric_limits<std::uint64_t>::max();
                break;
            }
            value = value * 10 + digit;
        }
        // The empty run of a zero skips the digit loop and arrives here as 0.
        numbers.push_back(value);
    }
    while (numbers.size() < 3) numbers.push_back(0);
    return numbers;
}

int compare_versions(std::string_view left, std::string_view right) {
    // Works on the digit texts and not on parse_version_tuple, whose clamping would make two
    // different oversized numbers equal.
    const std::vector<std::string_view> a = digit_runs(left);
    const std::vector<std::string_view> b = digit_runs(right);
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        // A missing run is passed as an empty view, which compares equal to zero, so "1.2" equals
        // "1.2.0".
        const int order = compare_runs(i < a.size() ? a[i] : std::string_view(),
                                       i < b.size() ? b[i] : std::string_view());
        if (order != 0) return order;
    }
    return 0;
}

ordered_json update_status_to_json(const UpdateStatus& status) {
    // ordered_json keeps insertion order, so the order of these assignments is the order in the
    // record. The keys must match those read by update_status_from_json.
    ordered_json record;
    record["product"] = status.product;
    record["channel"] = status.channel;
    record["current_version"] = status.current_version;
    record["latest_version"] = status.latest_version;
    record["minimum_supported_version"] = status.minimum_supported_version;
    record["release_date"] = status.release_date;
    record["download_url"] = status.download_url;
    record["installer_url"] = status.installer_url;
    record["sha256"] = status.sha256;
    record["release_notes"] = status.release_notes;
    record["update_available"] = status.update_available;
    record["up_to_date"] = status.up_to_date;
    record["comparison"] = status.comparison;
    return record;
}

UpdateStatus update_status_from_json(const ordered_json& record) {
    UpdateStatus status;
    status.product = record.at("product").get<std::string>();
    status.channel = record.at("channel").get<std::string>();
    status.current_version = record.at("current_version").get<std::string>();
    status.latest_version = record.at("latest_version").get<std::string>();
    status.minimum_supported_version = record.at("minimum_supported_version").get<std::string>();
    status.release_date = record.at("release_date").get<std::string>();
    status.download_url = record.at("download_url").get<std::string>();
    status.installer_url = record.at("installer_url").get<std::string>();
    status.sha256 = record.at("sha256").get<std::string>();
    status.release_notes = record.at("release_notes").get<std::vector<std::string>>();
    status.update_available = record.at("update_available").get<bool>();
    status.up_to_date = record.at("up_to_date").get<bool>();
    status.comparison = record.at("comparison").get<int>();
    return status;
}

ordered_json parse_update_manifest(const std::string& body) {
    // Decoding comes first because the parser rejects invalid UTF-8; a stray byte inside a string
    // then costs one replaced character instead of the whole manifest.
    const std::string text = utf8_decode_replacing(body);
    // The parser would skip a byte-order mark; a strict JSON reader does not.
    const bool has_bom = starts_with(text, "\xEF\xBB\xBF");
    // With exceptions off, a failed parse returns a discarded value. A body with a byte-order mark
    // is given the same value, so both cases reach one error.
    ordered_json manifest = has_bom
                                ? ordered_json(ordered_json::value_t::discarded)
                                : ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) {
        throw UpdateCheckError("Update server returned invalid JSON: " +
                               utf8_prefix(text, INVALID_JSON_EXCERPT_CHARS));
    }
    if (!manifest.is_object()) {
        throw UpdateCheckError("Update server returned an unexpected manifest format.");
    }
    return manifest;
}

UpdateStatus update_status_from_manifest(const ordered_json& manifest,
                                         const std::string& current_version) {
    if (!manifest.is_object()) {
        throw UpdateCheckError("Update server returned an unexpected manifest format.");
    }
    // "version" is consulted when "latest_version" is missing or not truthy. The chosen text is
    // trimmed, so one made of spaces counts as missing.
    const ordered_json& latest_value = member(manifest, "latest_version");
    const std::string latest = trim_space(
        json_truthy(latest_value) ? text_form(latest_value) : text_or(manifest, "version", ""));
    if (latest.empty()) throw UpdateCheckError("Update manifest is missing latest_version.");

    UpdateStatus status;
    // The running version is on the left, so a negative result means the manifest is newer:
    // "1.9.0" against "1.10.0" gives -1. A text without digits on either side throws here, before
    // any other field is read.
    status.comparison = compare_versions(current_version, latest);
    status.current_version = current_version;
    status.latest_version = latest;
    status.product = text_or(manifest, "product", DEFAULT_UPDATE_PRODUCT);
    status.channel = text_or(manifest, "channel", DEFAULT_UPDATE_CHANNEL);
    status.minimum_supported_version = text_or(manifest, "minimum_supported_version", "");
    status.release_date = text_or(manifest, "release_date", "");
    status.download_url =
        trim_space(text_or(manifest, "download_url", std::string(APP_DOWNLOAD_URL)));
    // Unlike download_url, this has no built-in fallback and stays empty when the manifest gives
    // none.
    status.installer_url = trim_space(text_or(manifest, "installer_url", ""));
    status.sha256 = text_or(manifest, "sha256", "");
    status.release_notes = release_notes_of(member(manifest, "release_notes"));
    // Exactly one of the two flags is true; a running version ahead of the manifest counts as up
    // to date.
    status.update_available = status.comparison < 0;
    status.up_to_date = status.comparison >= 0;
    return status;
}

std::string update_status_text(const UpdateStatus& status) {
    return status.update_available ? "Clearvane " + status.latest_version + " is available."
                                   : "Clearvane is up to date.";
}

std::string update_notes_text(const UpdateStatus& status) {
    std::string text;
    for (const std::string& note : status.release_notes) {
        // The break goes before each note but the first, so the text has no trailing newline.
        if (!text.empty()) text += '\n';
        text += "\u2022 " + note;
    }
    if (text.empty()) text = "No release notes were provided in the update manifest.";

    std::string facts;
    auto add_fact = [&facts](const char* label, const std::string& value) {
        // Empty values add no line. When all three are empty, the blank line before the facts is
        // left out too.
        if (value.empty()) return;
        if (!facts.empty()) facts += '\n';
        facts += label + value;
    };
    add_fact("Release date: ", status.release_date);
    add_fact("Minimum supported version: ", status.minimum_supported_version);
    add_fact("Installer SHA-256: ", status.sha256);
    if (!facts.empty()) text += "\n\n" + facts;
    return text;
}

}  // namespace clearvane
