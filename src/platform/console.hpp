#pragma once

#include <cstddef>
#include <string>

namespace clearvane {

// Makes std::cerr readable where it ends: on a Windows console its UTF-8 text is
// written as wide characters (the console's code page would garble it); into a
// pipe or a file, and on other systems, the UTF-8 bytes go out unchanged.
void use_readable_error_stream();

// The UTF-16 text of the complete characters at the start of `bytes`; `consumed`
// receives how many bytes they took, so an incomplete sequence at the end waits
// for the rest. A byte that is not UTF-8 becomes U+FFFD.
std::u16string utf16_from_utf8_prefix(const std::string& bytes, std::size_t& consumed);

}  // namespace clearvane
