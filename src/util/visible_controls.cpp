#include "util/text.hpp"

#include <string>

namespace util {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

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
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

} // namespace util
