#pragma once
// A fast reader of well-formed JSON that hands the same events as nlohmann's event (SAX) reader to
// the same handler, several times faster. It only says yes or no: on anything it does not accept
// the caller reads the text again with nlohmann's reader, which judges it and describes the fault
// with its line and column. So it must never accept what nlohmann refuses, and for what it accepts
// it must give exactly nlohmann's events (numbers sorted into negative, unsigned and float alike).
//
// Besides nlohmann's events the handler takes string(std::string_view) and key(std::string_view):
// strings without escapes are handed over in place, without a copy.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace protocol::decoding {

template <typename Handler> class JsonEvents {
public:
  JsonEvents(std::string_view text, Handler& handler)
      : m_at(text.data()), m_end(text.data() + text.size()), m_handler(handler) {}

  // True when the text is one JSON value, white space around it allowed, and every event was given.
  // A leading byte-order mark is left to nlohmann's reader.
  bool read() {
    skip_space();
    State state = State::Value;
    for (;;) {
      switch (state) {
      case State::Value:
        if (!value(state)) {
          return false;
        }
        break;
      case State::Key:
        if (!key()) {
          return false;
        }
        state = State::Value;
        break;
      case State::AfterValue:
        skip_space();
        if (m_open.empty()) {
          return m_at == m_end;
        }
        if (!after_value(state)) {
          return false;
        }
        break;
      }
    }
  }

private:
  enum class State { Value, Key, AfterValue };

  // The value starting here; nested objects and lists only open here, `m_open` keeps them.
  bool value(State& next) {
    if (m_at == m_end) {
      return false;
    }
    next = State::AfterValue;
    switch (*m_at) {
    case '{':
      ++m_at;
      m_open.push_back('{');
      if (!m_handler.start_object(static_cast<std::size_t>(-1))) {
        return false;
      }
      skip_space();
      if (m_at != m_end && *m_at == '}') {
        ++m_at;
        m_open.pop_back();
        return m_handler.end_object();
      }
      next = State::Key;
      return true;
    case '[':
      ++m_at;
      m_open.push_back('[');
      if (!m_handler.start_array(static_cast<std::size_t>(-1))) {
        return false;
      }
      skip_space();
      if (m_at != m_end && *m_at == ']') {
        ++m_at;
        m_open.pop_back();
        return m_handler.end_array();
      }
      next = State::Value;
      return true;
    case '"': {
      std::string_view text;
      return string(text) && m_handler.string(text);
    }
    case 't':
      return literal("true") && m_handler.boolean(true);
    case 'f':
      return literal("false") && m_handler.boolean(false);
    case 'n':
      return literal("null") && m_handler.null();
    default:
      return number();
    }
  }

  bool key() {
    if (m_at == m_end || *m_at != '"') {
      return false;
    }
    std::string_view name;
    if (!string(name) || !m_handler.key(name)) {
      return false;
    }
    skip_space();
    if (m_at == m_end || *m_at != ':') {
      return false;
    }
    ++m_at;
    skip_space();
    return true;
  }

  bool after_value(State& next) {
    if (m_at == m_end) {
      return false;
    }
    const char open = m_open.back();
    const char c = *m_at++;
    if (c == ',') {
      skip_space();
      next = open == '{' ? State::Key : State::Value;
      return true;
    }
    next = State::AfterValue;
    m_open.pop_back();
    if (c == '}' && open == '{') {
      return m_handler.end_object();
    }
    if (c == ']' && open == '[') {
      return m_handler.end_array();
    }
    return false;
  }

  void skip_space() {
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
      ++m_at;
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) {
      return false;
    }
    m_at += word.size();
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool digits() {
    const char* start = m_at;
    while (m_at != m_end && digit(*m_at)) {
      ++m_at;
    }
    return m_at != start;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; whole numbers as unsigned (or, with a minus, signed)
  // when they fit, else as floating point like everything with a fraction or an exponent.
  bool number() {
    const char* start = m_at;
    const bool negative = *m_at == '-';
    if (negative) {
      ++m_at;
    }
    if (m_at == m_end || !digit(*m_at)) {
      return false;
    }
    if (*m_at == '0') {
      ++m_at;
    } else {
      digits();
    }
    const char* whole_end = m_at;
    bool whole = true;
    if (m_at != m_end && *m_at == '.') {
      ++m_at;
      whole = false;
      if (!digits()) {
        return false;
      }
    }
    if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
      ++m_at;
      whole = false;
      if (m_at != m_end && (*m_at == '+' || *m_at == '-')) {
        ++m_at;
      }
      if (!digits()) {
        return false;
      }
    }
    if (whole) {
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char* c = negative ? start + 1 : start; c != whole_end; ++c) {
        const auto figure = static_cast<std::uint64_t>(*c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - figure) / 10) {
          fits = false;
          break;
        }
        magnitude = magnitude * 10 + figure;
      }
      constexpr auto smallest_magnitude = std::uint64_t{1} << 63;
      if (fits && !negative) {
        return m_handler.number_unsigned(magnitude);
      }
      if (fits && magnitude <= smallest_magnitude) {
        const auto value = magnitude == smallest_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(magnitude);
        return m_handler.number_integer(value);
      }
    }
    // A number too large (or too small) for a double is left to nlohmann's reader, which refuses
    // the first kind and keeps the second.
    double value = 0;
    const auto converted = std::from_chars(start, m_at, value);
    if (converted.ec != std::errc() || converted.ptr != m_at || !std::isfinite(value)) {
      return false;
    }
    std::string written(start, m_at);
    return m_handler.number_float(value, written);
  }

  // The string starting at the quote here: in place when it has no escapes, else decoded into m_text.
  bool string(std::string_view& text) {
    ++m_at;
    const char* start = m_at;
    for (;;) {
      if (m_at == m_end) {
        return false;
      }
      const auto byte = static_cast<unsigned char>(*m_at);
      if (byte == '"') {
        text = std::string_view(start, static_cast<std::size_t>(m_at - start));
        ++m_at;
        return true;
      }
      if (byte == '\\') {
        m_text.assign(start, m_at);
        return escaped_string(text);
      }
      if (byte < 0x20) {
        return false;
      }
      if (byte < 0x80) {
        ++m_at;
      } else if (!character()) {
        return false;
      }
    }
  }

  bool escaped_string(std::string_view& text) {
    for (;;) {
      if (m_at == m_end) {
        return false;
      }
      const auto byte = static_cast<unsigned char>(*m_at);
      if (byte == '"') {
        ++m_at;
        text = m_text;
        return true;
      }
      if (byte == '\\') {
        if (!escape()) {
          return false;
        }
      } else if (byte < 0x20) {
        return false;
      } else if (byte < 0x80) {
        m_text += *m_at++;
      } else {
        const char* first = m_at;
        if (!character()) {
          return false;
        }
        m_text.append(first, m_at);
      }
    }
  }

  bool escape() {
    ++m_at;
    if (m_at == m_end) {
      return false;
    }
    const char c = *m_at++;
    switch (c) {
    case '"':
    case '\\':
    case '/':
      m_text += c;
      return true;
    case 'b':
      m_text += '\b';
      return true;
    case 'f':
      m_text += '\f';
      return true;
    case 'n':
      m_text += '\n';
      return true;
    case 'r':
      m_text += '\r';
      return true;
    case 't':
      m_text += '\t';
      return true;
    case 'u':
      return unicode_escape();
    default:
      return false;
    }
  }

  // The four hex digits after "\u"; a high surrogate must be followed by "\u" and a low one.
  bool unicode_escape() {
    std::uint32_t code = 0;
    if (!hex4(code) || (code >= 0xdc00 && code <= 0xdfff)) {
      return false;
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      std::uint32_t low = 0;
      if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') {
        return false;
      }
      m_at += 2;
      if (!hex4(low) || low < 0xdc00 || low > 0xdfff) {
        return false;
      }
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    append_utf8(code);
    return true;
  }

  bool hex4(std::uint32_t& code) {
    if (m_end - m_at < 4) {
      return false;
    }
    for (int index = 0; index < 4; ++index) {
      const char c = *m_at++;
      std::uint32_t figure = 0;
      if (c >= '0' && c <= '9') {
        figure = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        figure = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        figure = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      code = code * 16 + figure;
    }
    return true;
  }

  void append_utf8(std::uint32_t code) {
    if (code < 0x80) {
      m_text += static_cast<char>(code);
    } else if (code < 0x800) {
      m_text += static_cast<char>(0xc0 | (code >> 6));
      m_text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      m_text += static_cast<char>(0xe0 | (code >> 12));
      m_text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      m_text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      m_text += static_cast<char>(0xf0 | (code >> 18));
      m_text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      m_text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      m_text += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // One well-formed multi-byte UTF-8 character starting here (no overlong forms, no surrogates,
  // nothing above U+10FFFF), stepped over.
  bool character() {
    const auto lead = static_cast<unsigned char>(*m_at);
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    int following = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
      following = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      following = 2;
      low = lead == 0xe0 ? 0xa0 : 0x80;
      high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      following = 3;
      low = lead == 0xf0 ? 0x90 : 0x80;
      high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
      return false;
    }
    if (m_end - m_at <= following) {
      return false;
    }
    const auto second = static_cast<unsigned char>(m_at[1]);
    if (second < low || second > high) {
      return false;
    }
    for (int index = 2; index <= following; ++index) {
      const auto next = static_cast<unsigned char>(m_at[index]);
      if (next < 0x80 || next > 0xbf) {
        return false;
      }
    }
    m_at += following + 1;
    return true;
  }

  const char* m_at;
  const char* m_end;
  Handler& m_handler;
  std::vector<char> m_open; // '{' or '[' for each object or list not yet closed
  std::string m_text;       // a string with escapes, decoded
};

// Reads `text` with the fast reader; false leaves the judging to nlohmann's reader.
template <typename Handler> bool read_json_events(std::string_view text, Handler& handler) {
  return JsonEvents<Handler>(text, handler).read();
}

} // namespace protocol::decoding
