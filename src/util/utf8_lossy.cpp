#include "util/text.hpp"

#include <string>

namespace util {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// How many continuation bytes follow a lead byte, and the range the first of them must fall in
// (narrower after E0, ED, F0 and F4, which rules out overlong forms, surrogates and values above
// U+10FFFF). Zero continuations: not a lead byte.
struct Lead {
  std::size_t continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    return {1, 0x80, 0xBF};
  }
  if (byte == 0xE0) {
    return {2, 0xA0, 0xBF};
  }
  if (byte == 0xED) {
    return {2, 0x80, 0x9F};
  }
  if (byte >= 0xE1 && byte <= 0xEF) {
    return {2, 0x80, 0xBF};
  }
  if (byte == 0xF0) {
    return {3, 0x90, 0xBF};
  }
  if (byte >= 0xF1 && byte <= 0xF3) {
    return {3, 0x80, 0xBF};
  }
  if (byte == 0xF4) {
    return {3, 0x80, 0x8F};
  }
  return {};
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text.push_back(bytes[at]);
      ++at;
      continue;
    }
    const Lead lead = lead_of(byte);
    std::size_t end = at + 1;
    bool whole = lead.continuations > 0;
    for (std::size_t k = 0; whole && k < lead.continuations; ++k) {
      const unsigned char low = k == 0 ? lead.low : 0x80;
      const unsigned char high = k == 0 ? lead.high : 0xBF;
      if (end >= bytes.size() || static_cast<unsigned char>(bytes[end]) < low ||
          static_cast<unsigned char>(bytes[end]) > high) {
        whole = false;
        break;
      }
      ++end;
    }
    if (whole) {
      text.append(bytes.substr(at, end - at));
    } else {
      text.append(k_replacement);
    }
    at = end;
  }
  return text;
}

std::string path_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

} // namespace util
