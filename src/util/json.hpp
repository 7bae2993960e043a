#pragma once
// Strict JSON for our own files: a parse that refuses repeated keys and keeps member order,
// typed member readers that name the member in every failure, and the one pretty writer.
// Protocol lines are decoded in protocol/, which streams instead of building a document.

#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace util {

// Members keep the order in which they were read or inserted.
using Json = nlohmann::ordered_json;

// Parses one JSON value. Fails with the reader's own text (which carries line and column, and is
// made valid UTF-8), "duplicate field `name`" when an object repeats a key, or "nesting deeper than
// 128 levels".
Result<Json> parse_json(std::string_view text);

// Two-space pretty form with "key": value, nested values indented, an empty array as [],
// and no newline after the last brace. Fails only for text that is not valid UTF-8.
Result<std::string> write_pretty_json(const Json& value);

// Typed access to the members of a decoded object. Every failure names the member:
// "missing field `added`", "invalid type for field `path`: expected a string", …
class JsonObject {
public:
  explicit JsonObject(const Json& object) : m_object(object) {}

  bool has(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;
  Result<std::int64_t> i64(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

  // The members whose names are not in `known`, in their order.
  Json unknown_members(const std::vector<std::string_view>& known) const;

  // The member's value, or none.
  const Json* find(std::string_view key) const;

private:
  const Json& m_object;
};

// The words of a refused member, for this reader and for readers with rules of their own, which
// name a member "field" or "argument": "missing {noun} `{key}`", "invalid type for {noun} `{key}`:
// expected {expected}" (not the JSON type wanted) and "invalid value for {noun} `{key}`: expected
// {expected}" (the type, but out of range or not among the values allowed).
Failure missing_member(std::string_view noun, std::string_view key);
Failure invalid_type(std::string_view noun, std::string_view key, std::string_view expected);
Failure invalid_value(std::string_view noun, std::string_view key, std::string_view expected);

// Fails unless the value is an object, naming what was expected.
Result<void> expect_object(const Json& value, std::string_view what);

} // namespace util
