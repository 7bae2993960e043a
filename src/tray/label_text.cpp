#include "tray/label_text.hpp"

namespace tray {
namespace {

constexpr std::string_view k_ellipsis = "…";

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// The byte offset just after the character that starts at `at`.
std::size_t next_character(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
  }
  if (at + length > text.size()) {
    return at + 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[at + i]))) {
      return at + 1;
    }
  }
  return at + length;
}

// The byte offset after the first `count` characters (the end when there are fewer).
std::size_t offset_after(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    at = next_character(text, at);
  }
  return at;
}

} // namespace

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = next_character(text, at)) {
    ++count;
  }
  return count;
}

std::string shorten_middle(std::string_view text, std::size_t n) {
  const std::size_t total = character_count(text);
  if (total <= n) {
    return std::string(text);
  }
  if (n == 0) {
    return {};
  }
  const std::size_t tail = 2 * n / 3;
  const std::size_t head = n - tail - 1;
  std::string out(text.substr(0, offset_after(text, head)));
  out += k_ellipsis;
  out += text.substr(offset_after(text, total - tail));
  return out;
}

std::string clean_label(std::string_view label) {
  std::string cut;
  if (character_count(label) >= k_label_cut_from) {
    cut.assign(label.substr(0, offset_after(label, k_label_kept)));
    cut += k_ellipsis;
    label = cut;
  }
  std::string out;
  out.reserve(label.size() + 4);
  for (const char c : label) {
    out += c;
    if (c == '&') {
      out += '&';
    }
  }
  return out;
}

} // namespace tray
