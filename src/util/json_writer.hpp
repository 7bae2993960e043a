#pragma once
// Compact JSON written straight into one string, for values too large or too frequent to build as a
// document first. The writer puts the commas; the caller keeps objects and arrays balanced and gives
// each member's key before its value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

namespace util {

class JsonWriter {
public:
  JsonWriter() = default;
  // Starts with room for `capacity` bytes, so that a value of about that size is written without
  // growing the string.
  explicit JsonWriter(std::size_t capacity) { m_out.reserve(capacity); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();

  // A member's key inside an object; its value follows.
  JsonWriter& key(std::string_view name);

  // A JSON string: quote, backslash and control characters escaped as nlohmann's compact form does,
  // everything else as it is, and each invalid UTF-8 sequence as U+FFFD, so that the output stays
  // valid JSON and valid UTF-8 whatever the bytes.
  JsonWriter& text(std::string_view value);
  // The text, or null without one.
  JsonWriter& text_or_null(const std::optional<std::string>& value);
  // Any integer type but bool, signed or unsigned, written in full.
  template <typename Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
  JsonWriter& number(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      return signed_number(value);
    } else {
      return unsigned_number(value);
    }
  }
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A value already written as JSON (valid, compact or not), put in as it is.
  JsonWriter& raw(std::string_view json);

  // What is written so far.
  const std::string& view() const { return m_out; }
  // Hands the text over; the writer is empty afterwards.
  std::string take();

private:
  JsonWriter& signed_number(std::int64_t value);
  JsonWriter& unsigned_number(std::uint64_t value);
  // A comma before the next key or array element, unless it is the first of its object or array.
  void separate();
  // The text in quotes with its escapes; `first_special` is where the first byte that needs an escape
  // or is not ASCII may be (the text's size when there is none).
  void append_escaped(std::string_view valid_utf8, std::size_t first_special);

  std::string m_out;
  bool m_after_value = false;
};

// Writes a document value (util::Json) through the writer, members in their order, with the
// writer's escaping and replacement of invalid UTF-8. Floating-point numbers are written as the
// document's compact form writes them.
void write_json(JsonWriter& out, const nlohmann::ordered_json& value);

} // namespace util
