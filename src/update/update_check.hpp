#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/app_info.hpp"

namespace clearvane {

// Build settings (CMake cache variables CLEARVANE_UPDATE_MANIFEST_URL and
// CLEARVANE_DOWNLOAD_URL).
extern const std::string_view UPDATE_MANIFEST_URL;
extern const std::string_view APP_DOWNLOAD_URL;
inline constexpr int UPDATE_CHECK_TIMEOUT_SECONDS = 10;
// A manifest is a few hundred bytes; anything past this is refused unread.
inline constexpr std::size_t UPDATE_MANIFEST_MAX_BYTES = 1024 * 1024;

inline const std::string DEFAULT_UPDATE_PRODUCT = "Clearvane";
inline const std::string DEFAULT_UPDATE_CHANNEL = "windows-stable";

// A failure of the update check; its message is shown to the user as it is.
class UpdateCheckError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every run of ASCII digits in order, padded with zeros to at least three numbers: "v1.2" is
// 1.2.0, "1.0.1-rc2" is 1.0.1.2. Numbers too large for 64 bits read as the largest one.
// Throws std::invalid_argument "Invalid version: '{text}'" when the text holds no digit.
std::vector<std::uint64_t> parse_version_tuple(std::string_view text);

// -1, 0 or 1 for left lower, equal or higher, numerically and element by element after
// padding the shorter with zeros. Exact for numbers of any length.
int compare_versions(std::string_view left, std::string_view right);

// What a manifest says, read against the running version. Field order is the order of
// the logged record.
struct UpdateStatus {
    std::string product = DEFAULT_UPDATE_PRODUCT;
    std::string channel = DEFAULT_UPDATE_CHANNEL;
    std::string current_version;
    std::string latest_version;
    std::string minimum_supported_version;
    std::string release_date;
    std::string download_url;
    std::string installer_url;
    std::string sha256;
    std::vector<std::string> release_notes;
    bool update_available = false;
    bool up_to_date = false;
    int comparison = 0;
};

nlohmann::ordered_json update_status_to_json(const UpdateStatus& status);
// The record back from its JSON form; throws nlohmann::json::exception when a field is
// missing or of another type.
UpdateStatus update_status_from_json(const nlohmann::ordered_json& record);

// The manifest object in a response body: decoded as UTF-8 with replacement, then parsed.
// Throws UpdateCheckError "Update server returned invalid JSON: {first 160 characters}" for
// a body that is not JSON (a byte-order mark or an empty body included) and "Update server
// returned an unexpected manifest format." for JSON that is not an object.
nlohmann::ordered_json parse_update_manifest(const std::string& body);

// Reads a manifest against the running version. Throws UpdateCheckError "Update manifest
// is missing latest_version." or the version parser's std::invalid_argument.
UpdateStatus update_status_from_manifest(const nlohmann::ordered_json& manifest,
                                         const std::string& current_version = APP_VERSION);

// The window's texts for an answered check.
std::string update_status_text(const UpdateStatus& status);
std::string update_notes_text(const UpdateStatus& status);

}  // namespace clearvane
