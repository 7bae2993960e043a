#pragma once
// Small text helpers shared by every layer.

#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

} // namespace util
