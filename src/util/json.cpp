#include "util/json.hpp"

#include "util/text.hpp"

#include <algorithm>
#include <limits>

namespace util {
namespace {

// Deeper nesting fails the parse, so that no copy, comparison or writer of a document (all of which
// recurse per level) ever sees a deeper value; no file of ours comes close.
constexpr std::size_t k_max_depth = 128;

// The reader quotes the bytes it stopped at, which may be a broken character: the text is shown to
// people and carried in JSON, so it must be valid UTF-8.
std::string readable(std::string text) {
  const auto end = text.find("] ");
  if (!text.empty() && text.front() == '[' && end != std::string::npos) {
    text.erase(0, end + 2);
  }
  return utf8_lossy(text);
}

// Builds an ordered document like nlohmann's own DOM parser, but stops at a repeated key.
class StrictBuilder {
public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  std::string error;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t&) { return add(Json(nullptr)); }

  bool start_object(std::size_t) {
    if (too_deep()) {
      return false;
    }
    Json* made = place(Json::object());
    m_stack.push_back(made);
    return true;
  }
  bool key(string_t& name) {
    Json& object = *m_stack.back();
    if (object.contains(name)) {
      error = "duplicate field `" + name + "`";
      return false;
    }
    m_key = std::move(name);
    return true;
  }
  bool end_object() {
    m_stack.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (too_deep()) {
      return false;
    }
    Json* made = place(Json::array());
    m_stack.push_back(made);
    return true;
  }
  bool end_array() {
    m_stack.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    error = readable(fault.what());
    return false;
  }

private:
  bool too_deep() {
    if (m_stack.size() < k_max_depth) {
      return false;
    }
    error = "nesting deeper than " + std::to_string(k_max_depth) + " levels";
    return true;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  Json* place(Json value) {
    if (m_stack.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *m_stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[m_key];
    slot = std::move(value);
    return &slot;
  }
  std::vector<Json*> m_stack;
  std::string m_key;
};

constexpr std::string_view k_field = "field";

Failure missing(std::string_view key) {
  return missing_member(k_field, key);
}

Failure wrong_type(std::string_view key, std::string_view expected) {
  return invalid_type(k_field, key, expected);
}

Failure out_of_range(std::string_view key, std::string_view expected) {
  return invalid_value(k_field, key, expected);
}

} // namespace

Failure missing_member(std::string_view noun, std::string_view key) {
  return fail("missing " + std::string(noun) + " `" + std::string(key) + "`");
}

Failure invalid_type(std::string_view noun, std::string_view key, std::string_view expected) {
  return fail("invalid type for " + std::string(noun) + " `" + std::string(key) + "`: expected " +
              std::string(expected));
}

Failure invalid_value(std::string_view noun, std::string_view key, std::string_view expected) {
  return fail("invalid value for " + std::string(noun) + " `" + std::string(key) + "`: expected " +
              std::string(expected));
}

Result<Json> parse_json(std::string_view text) {
  StrictBuilder builder;
  bool accepted = false;
  try {
    accepted = Json::sax_parse(text, &builder);
  } catch (const std::exception& fault) {
    return fail(readable(fault.what()));
  }
  if (!accepted) {
    return fail(builder.error.empty() ? "the text is not JSON" : builder.error);
  }
  return std::move(builder.root);
}

Result<std::string> write_pretty_json(const Json& value) {
  try {
    return value.dump(2);
  } catch (const std::exception& fault) {
    return fail(readable(fault.what()));
  }
}

Result<void> expect_object(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    return fail("invalid type: expected " + std::string(what) + " as a JSON object");
  }
  return {};
}

const Json* JsonObject::find(std::string_view key) const {
  const auto it = m_object.find(std::string(key));
  return it == m_object.end() ? nullptr : &*it;
}

bool JsonObject::has(std::string_view key) const {
  return find(key) != nullptr;
}

Result<std::string> JsonObject::text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (!value->is_string()) {
    return wrong_type(key, "a string");
  }
  return value->get<std::string>();
}

Result<std::int64_t> JsonObject::i64(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return out_of_range(key, "a signed 64-bit integer");
    }
    return static_cast<std::int64_t>(number);
  }
  if (!value->is_number_integer()) {
    return wrong_type(key, "an integer");
  }
  return value->get<std::int64_t>();
}

Result<std::uint64_t> JsonObject::u64(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return out_of_range(key, "an unsigned integer");
  }
  if (!value->is_number_unsigned()) {
    return wrong_type(key, "an unsigned integer");
  }
  return value->get<std::uint64_t>();
}

Result<bool> JsonObject::boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (!value->is_boolean()) {
    return wrong_type(key, "a boolean");
  }
  return value->get<bool>();
}

Json JsonObject::unknown_members(const std::vector<std::string_view>& known) const {
  Json rest = Json::object();
  for (const auto& [name, value] : m_object.items()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      rest[name] = value;
    }
  }
  return rest;
}

} // namespace util
