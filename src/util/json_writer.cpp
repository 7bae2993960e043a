#include "util/json_writer.hpp"

#include "util/json.hpp"
#include "util/text.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace util {
namespace {

// Whether a byte cannot stand in a JSON string as it is.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

constexpr std::uint64_t k_ones = 0x0101010101010101U;
constexpr std::uint64_t k_highs = 0x8080808080808080U;

// Whether any of the eight bytes in `word` is zero.
constexpr bool has_zero(std::uint64_t word) {
  return ((word - k_ones) & ~word & k_highs) != 0;
}

// Whether any of the eight bytes needs an escape or starts a multi-byte character, eight at a time:
// texts are mostly plain ASCII, and this is where writing a large value spends its time.
bool any_special(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const bool control = ((word - k_ones * 0x20U) & ~word & k_highs) != 0;
  return control || (word & k_highs) != 0 || has_zero(word ^ (k_ones * '"')) ||
         has_zero(word ^ (k_ones * '\\'));
}

// The offset of the first byte at or after `at` that needs an escape or is not ASCII.
std::size_t next_special(std::string_view text, std::size_t at) {
  while (at + 8 <= text.size() && !any_special(text.data() + at)) {
    at += 8;
  }
  while (at < text.size() && !needs_escape(static_cast<unsigned char>(text[at])) &&
         static_cast<unsigned char>(text[at]) < 0x80) {
    ++at;
  }
  return at;
}

template <typename Integer> void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

} // namespace

void JsonWriter::separate() {
  if (m_after_value) {
    m_out += ',';
  }
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  m_out += '{';
  m_after_value = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  m_out += '}';
  m_after_value = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  m_out += '[';
  m_after_value = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  m_out += ']';
  m_after_value = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  text(name);
  m_out += ':';
  m_after_value = false;
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
  separate();
  // Everything before the first byte that is not ASCII is valid UTF-8; only the rest is checked.
  const std::size_t first = next_special(value, 0);
  std::size_t high = first;
  while (high < value.size() && static_cast<unsigned char>(value[high]) < 0x80) {
    high = next_special(value, high + 1);
  }
  if (high == value.size() || is_valid_utf8(value.substr(high))) {
    append_escaped(value, first);
  } else {
    append_escaped(std::string(value.substr(0, high)) + utf8_lossy(value.substr(high)), first);
  }
  m_after_value = true;
  return *this;
}

JsonWriter& JsonWriter::text_or_null(const std::optional<std::string>& value) {
  return value ? text(*value) : null();
}

void JsonWriter::append_escaped(std::string_view valid_utf8, std::size_t first_special) {
  static constexpr char k_hex[] = "0123456789abcdef";
  m_out += '"';
  std::size_t run = 0; // start of the bytes not yet copied
  for (std::size_t at = first_special; at < valid_utf8.size(); at = next_special(valid_utf8, at + 1)) {
    const auto byte = static_cast<unsigned char>(valid_utf8[at]);
    if (!needs_escape(byte)) {
      continue; // the lead or continuation byte of a character, valid as the caller made sure
    }
    m_out.append(valid_utf8.data() + run, at - run);
    run = at + 1;
    switch (byte) {
    case '"':
      m_out += "\\\"";
      break;
    case '\\':
      m_out += "\\\\";
      break;
    case '\b':
      m_out += "\\b";
      break;
    case '\f':
      m_out += "\\f";
      break;
    case '\n':
      m_out += "\\n";
      break;
    case '\r':
      m_out += "\\r";
      break;
    case '\t':
      m_out += "\\t";
      break;
    default:
      m_out += "\\u00";
      m_out += k_hex[byte >> 4U];
      m_out += k_hex[byte & 0x0FU];
    }
  }
  m_out.append(valid_utf8.data() + run, valid_utf8.size() - run);
  m_out += '"';
}

JsonWriter& JsonWriter::signed_number(std::int64_t value) {
  separate();
  append_integer(m_out, value);
  m_after_value = true;
  return *this;
}

JsonWriter& JsonWriter::unsigned_number(std::uint64_t value) {
  separate();
  append_integer(m_out, value);
  m_after_value = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  return raw(value ? "true" : "false");
}

JsonWriter& JsonWriter::null() {
  return raw("null");
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  m_out += json;
  m_after_value = true;
  return *this;
}

std::string JsonWriter::take() {
  m_after_value = false;
  return std::exchange(m_out, std::string());
}

void write_json(JsonWriter& out, const nlohmann::ordered_json& value) {
  switch (value.type()) {
  case Json::value_t::object:
    out.begin_object();
    for (const auto& [name, member] : value.items()) {
      out.key(name);
      write_json(out, member);
    }
    out.end_object();
    return;
  case Json::value_t::array:
    out.begin_array();
    for (const auto& element : value) {
      write_json(out, element);
    }
    out.end_array();
    return;
  case Json::value_t::string:
    out.text(value.get_ref<const std::string&>());
    return;
  case Json::value_t::number_integer:
    out.number(value.get<std::int64_t>());
    return;
  case Json::value_t::number_unsigned:
    out.number(value.get<std::uint64_t>());
    return;
  case Json::value_t::boolean:
    out.boolean(value.get<bool>());
    return;
  case Json::value_t::number_float:
    out.raw(value.dump());
    return;
  case Json::value_t::null:
  case Json::value_t::binary:
  case Json::value_t::discarded:
    out.null();
    return;
  }
}

} // namespace util
