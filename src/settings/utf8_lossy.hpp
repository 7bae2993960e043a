#pragma once
// Bytes read as UTF-8 for files that must hold valid text, such as a program path written into
// a start-at-login file.

#include <string>
#include <string_view>

namespace settings {

// The bytes as UTF-8 with each invalid sequence (its longest start that could still have been
// valid, or one byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

} // namespace settings
