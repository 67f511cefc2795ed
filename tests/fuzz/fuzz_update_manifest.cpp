// Update manifest: any response body either reads as a manifest or fails with one of the
// update check's own messages; what is read survives its logged record unchanged, and the
// version comparison is a consistent order.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.hpp"
#include "update/update_check.hpp"

using namespace clearvane;
using clearvane::fuzz::is_valid_utf8;

namespace {

bool same(const UpdateStatus& a, const UpdateStatus& b) {
    return a.product == b.product && a.channel == b.channel &&
           a.current_version == b.current_version && a.latest_version == b.latest_version &&
           a.minimum_supported_version == b.minimum_supported_version &&
           a.release_date == b.release_date && a.download_url == b.download_url &&
           a.installer_url == b.installer_url && a.sha256 == b.sha256 &&
           a.release_notes == b.release_notes && a.update_available == b.update_available &&
           a.up_to_date == b.up_to_date && a.comparison == b.comparison;
}

bool has_digit(const std::string& text) {
    for (const char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

void check_order(const std::string& a, const std::string& b) {
    if (!has_digit(a) || !has_digit(b)) return;
    const int forward = compare_versions(a, b);
    FUZZ_REQUIRE(forward >= -1 && forward <= 1, a + " | " + b);
    FUZZ_REQUIRE(forward == -compare_versions(b, a), a + " | " + b);
    FUZZ_REQUIRE(compare_versions(a, a) == 0, a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json manifest;
    try {
        manifest = parse_update_manifest(body);
    } catch (const UpdateCheckError& error) {
        const std::string message = error.what();
        FUZZ_REQUIRE(is_valid_utf8(message), message);
        FUZZ_REQUIRE(message.rfind("Update server returned ", 0) == 0, message);
        return 0;
    }
    FUZZ_REQUIRE(manifest.is_object(), body);

    UpdateStatus status;
    try {
        status = update_status_from_manifest(manifest, "1.4.0");
    } catch (const UpdateCheckError& error) {
        FUZZ_REQUIRE(std::string(error.what()) == "Update manifest is missing latest_version.",
                     error.what());
        return 0;
    } catch (const std::invalid_argument& error) {
        FUZZ_REQUIRE(std::string(error.what()).rfind("Invalid version: ", 0) == 0, error.what());
        return 0;
    }

    FUZZ_REQUIRE(!status.latest_version.empty(), body);
    FUZZ_REQUIRE(status.update_available == (status.comparison < 0), body);
    FUZZ_REQUIRE(status.up_to_date == !status.update_available, body);
    FUZZ_REQUIRE(status.comparison == compare_versions("1.4.0", status.latest_version), body);
    check_order(status.latest_version, status.minimum_supported_version);
    check_order(status.latest_version, status.release_date);

    // The record the log keeps reads back to the same status, and writing it again gives
    // the same text.
    const nlohmann::ordered_json record = update_status_to_json(status);
    const std::string written = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const UpdateStatus reread = update_status_from_json(record);
    FUZZ_REQUIRE(same(status, reread), written);
    FUZZ_REQUIRE(update_status_to_json(reread).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace) ==
                     written,
                 written);

    // Texts for the window are whole UTF-8: the body was decoded with replacement.
    FUZZ_REQUIRE(is_valid_utf8(update_status_text(status)), body);
    FUZZ_REQUIRE(is_valid_utf8(update_notes_text(status)), body);
    return 0;
}
