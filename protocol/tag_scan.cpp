#include "protocol/tag_scan.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>

namespace protocol::decoding {
namespace {

// Walks the object's top level byte by byte. It checks only what it needs to find its way; the
// strict reading that follows checks the rest.
class Scanner {
public:
  explicit Scanner(std::string_view text) : m_text(text) {}

  TagScan find(std::string_view wanted) {
    // nlohmann's reader allows a byte-order mark before the value.
    if (m_text.substr(0, 3) == "\xef\xbb\xbf") {
      m_at = 3;
    }
    skip_space();
    if (!take('{')) {
      return unclear();
    }
    skip_space();
    if (take('}')) {
      return TagScan{TagScan::Outcome::Absent, {}};
    }
    while (true) {
      const auto name = string_token();
      if (!name) {
        return unclear();
      }
      skip_space();
      if (!take(':')) {
        return unclear();
      }
      skip_space();
      const auto decoded = decode(*name);
      if (!decoded) {
        return unclear();
      }
      if (*decoded == wanted) {
        if (peek() != '"') {
          return TagScan{TagScan::Outcome::NotString, describe(peek())};
        }
        const auto value = string_token();
        auto text = value ? decode(*value) : std::nullopt;
        if (!text) {
          return unclear();
        }
        return TagScan{TagScan::Outcome::Found, std::move(*text)};
      }
      if (!skip_value()) {
        return unclear();
      }
      skip_space();
      if (take('}')) {
        return TagScan{TagScan::Outcome::Absent, {}};
      }
      if (!take(',')) {
        return unclear();
      }
      skip_space();
    }
  }

private:
  static TagScan unclear() { return TagScan{TagScan::Outcome::Unclear, {}}; }

  // What a value that is not a string is, by its first byte.
  static std::string describe(char first) {
    switch (first) {
    case 'n':
      return "null";
    case 't':
    case 'f':
      return "a boolean";
    case '{':
      return "an object";
    case '[':
      return "a list";
    default:
      return "a number";
    }
  }

  char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

  bool take(char wanted) {
    if (peek() != wanted || m_at >= m_text.size()) {
      return false;
    }
    ++m_at;
    return true;
  }

  void skip_space() {
    while (m_at < m_text.size()) {
      const char c = m_text[m_at];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        return;
      }
      ++m_at;
    }
  }

  // A string token with its quotes, as written. The closing quote is the first one not escaped,
  // that is not preceded by an odd number of backslashes.
  std::optional<std::string_view> string_token() {
    const std::size_t start = m_at;
    if (!take('"')) {
      return std::nullopt;
    }
    for (;;) {
      const void* quote = std::memchr(m_text.data() + m_at, '"', m_text.size() - m_at);
      if (quote == nullptr) {
        return std::nullopt;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - m_text.data());
      std::size_t backslashes = 0;
      while (at - backslashes > start + 1 && m_text[at - backslashes - 1] == '\\') {
        ++backslashes;
      }
      m_at = at + 1;
      if (backslashes % 2 == 0) {
        return m_text.substr(start, m_at - start);
      }
    }
  }

  // A string token's content; escapes are rare in keys, so the JSON reader decodes those.
  static std::optional<std::string> decode(std::string_view token) {
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find('\\') == std::string_view::npos) {
      return std::string(inner);
    }
    const auto parsed = nlohmann::json::parse(token, nullptr, false);
    if (!parsed.is_string()) {
      return std::nullopt;
    }
    return parsed.get<std::string>();
  }

  // Any value: a string, a nested object or list (brackets counted, strings stepped over), or a
  // literal up to the next delimiter.
  bool skip_value() {
    const char first = peek();
    if (first == '"') {
      return string_token().has_value();
    }
    if (first == '{' || first == '[') {
      std::size_t depth = 0;
      while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c == '"') {
          if (!string_token()) {
            return false;
          }
          continue;
        }
        ++m_at;
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) {
            return true;
          }
        }
      }
      return false;
    }
    const std::size_t start = m_at;
    while (m_at < m_text.size()) {
      const char c = m_text[m_at];
      if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        break;
      }
      ++m_at;
    }
    return m_at > start;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

} // namespace

TagScan find_top_level_text(std::string_view text, std::string_view key) {
  return Scanner(text).find(key);
}

} // namespace protocol::decoding
