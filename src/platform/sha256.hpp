#pragma once

#include <string>

namespace clearvane {

// SHA-256 of the bytes of a text, as 64 lower-case hexadecimal digits. Throws
// std::runtime_error when the system's hash provider fails.
std::string sha256_hex(const std::string& data);

}  // namespace clearvane
