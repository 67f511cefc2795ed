// Path texts shown to the user: the compact form never exceeds its width, keeps whole
// characters, is the text itself when it fits, and compacting twice changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text.hpp"
#include "fuzz_support.hpp"
#include "platform/unicode.hpp"

using namespace clearvane;

namespace {

std::size_t chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int width = data[0] % 200;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string compact = compact_path_text(text, width);
    if (text.empty() || width <= 0) {
        FUZZ_REQUIRE(compact.empty(), compact);
        return 0;
    }
    if (fuzz::is_valid_utf8(text)) {
        FUZZ_REQUIRE(fuzz::is_valid_utf8(compact), compact);
        FUZZ_REQUIRE(chars(compact) <= static_cast<std::size_t>(width), compact);
        FUZZ_REQUIRE(compact_path_text(compact, width) == compact, compact);
        const auto normal = nfc_normalize(text);
        if (normal && chars(*normal) <= static_cast<std::size_t>(width)) {
            FUZZ_REQUIRE(compact == *normal, compact);
        }
    }
    return 0;
}
