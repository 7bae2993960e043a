#pragma once
// Small text helpers shared by every layer.

#include <filesystem>
#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

// The bytes as UTF-8 with each invalid sequence (its longest start that could still have been
// valid, or one byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path as text for a person: its bytes with invalid UTF-8 replaced, as utf8_lossy does.
std::string path_text(const std::filesystem::path& path);

// The text with every control character (C0, DEL and C1) written as a visible escape ("\n",
// "\t", "\r", "\x1b", "\u0085"), and so are the Unicode line and paragraph separators and the
// bidirectional controls ("\u2028", "\u202e"), so that a text from outside stays on its line of a
// report, a menu or a log and reads in the order it was written. Everything else, invalid UTF-8
// included, is kept as it is.
std::string visible_controls(std::string_view text);

} // namespace util
