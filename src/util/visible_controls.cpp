#include "util/text.hpp"

#include <string>

namespace util {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

// The code point of the three-byte UTF-8 sequence at `at`, or 0 when there is none.
char32_t three_byte_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size()) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  if ((lead & 0xF0U) != 0xE0U || (second & 0xC0U) != 0x80U || (third & 0xC0U) != 0x80U) {
    return 0;
  }
  return static_cast<char32_t>(((lead & 0x0FU) << 12U) | ((second & 0x3FU) << 6U) | (third & 0x3FU));
}

// Line and paragraph separators, and the marks, embeddings, overrides and isolates that change the
// order in which text around them is shown.
bool is_layout_control(char32_t code) {
  return code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The Arabic letter mark, U+061C, the one such control written in two bytes.
bool is_arabic_letter_mark(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xD8 &&
         static_cast<unsigned char>(text[at + 1]) == 0x9C;
}

// "\x" or "\u00" and two hex digits.
void append_escape(std::string& out, std::string_view lead, unsigned char value) {
  out += lead;
  out.push_back(k_hex[value >> 4U]);
  out.push_back(k_hex[value & 0x0FU]);
}

} // namespace

std::string visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      append_escape(out, "\\x", byte);
    } else if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      // U+0080 to U+009F: the C1 controls, some of which terminals obey (CSI, NEL).
      append_escape(out, "\\u00", static_cast<unsigned char>(text[at + 1]));
      ++at;
    } else if (is_arabic_letter_mark(text, at)) {
      out += "\\u061c";
      ++at;
    } else if (const char32_t code = three_byte_at(text, at); code != 0 && is_layout_control(code)) {
      append_escape(out, "\\u", static_cast<unsigned char>(code >> 8U));
      out.push_back(k_hex[(code >> 4U) & 0x0FU]);
      out.push_back(k_hex[code & 0x0FU]);
      at += 2;
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

} // namespace util
