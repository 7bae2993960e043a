// Writing messages as compact JSON text and records as JSON values, member by member in the order of
// members.hpp.

#include "protocol/codec.hpp"

#include "protocol/members.hpp"
#include "protocol/names.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"

#include <charconv>
#include <type_traits>

namespace protocol {
namespace {

using members::for_each_member;
using members::IsOptional;
using members::IsVector;

// Escapes like nlohmann's compact dump: quote, backslash and control characters; other bytes,
// multi-byte characters included, stay as they are.
void write_string(std::string& out, std::string_view text) {
  // Checking the whole text first lets the loop below copy bytes from 0x80 up without looking at
  // them again.
  if (!util::is_valid_utf8(text)) {
    // Broken UTF-8 cannot be carried in JSON; each bad sequence becomes U+FFFD.
    out += util::Json(std::string(text)).dump(-1, ' ', false, util::Json::error_handler_t::replace);
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // The comparison with 0x20 needs the unsigned value: where char is signed, the bytes of a
    // multi-byte character are negative and would pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (byte < 0x20) {
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 0x0f];
      } else {
        out += c;
      }
    }
  }
  out += '"';
}

// The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters
// each, so 24 are enough and the error code of to_chars is not looked at.
template <typename Number> void write_number(std::string& out, Number value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

// Declared ahead because write_value and write_members call each other for nested records.
template <typename Record> void write_members(std::string& out, const Record& record, bool first);

// Appends one value in the form its type calls for, chosen at compile time. Bool must come before
// the integral branch, which would otherwise take it; optionals, lists and records recurse into
// their contents.
template <typename Value> void write_value(std::string& out, const Value& value) {
  if constexpr (std::is_same_v<Value, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_enum_v<Value>) {
    write_string(out, wire_name(value));
  } else if constexpr (std::is_integral_v<Value>) {
    write_number(out, value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    write_string(out, value);
  } else if constexpr (IsOptional<Value>::value) {
    // An absent value still gets its key and a null, so a record is always written with the same
    // keys in the same order.
    if (value) {
      write_value(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (IsVector<Value>::value) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) {
        out += ',';
      }
      first = false;
      write_value(out, element);
    }
    out += ']';
  } else {
    // A type that fits no branch above and is not a described record stops the build here.
    static_assert(members::is_record<Value>);
    out += '{';
    write_members(out, value, true);
    out += '}';
  }
}

// Writes the members without the braces, which belong to the caller. Pass `first` as true when
// nothing stands in the object yet, and false when a member precedes, so that the first one
// written here begins with a comma.
template <typename Record> void write_members(std::string& out, const Record& record, bool first) {
  for_each_member<Record>([&](const auto& member) {
    if (!first) {
      out += ',';
    }
    first = false;
    write_string(out, member.name);
    out += ':';
    write_value(out, record.*(member.place));
  });
}

// {"tag":"name", members...}
template <typename Message>
std::string write_tagged(std::string_view tag_key, std::string_view tag, const Message& message) {
  // The tag is written by hand before the members, hence `first` is false below: {"op":"deleted"
  // is followed by ,"days":30 and the closing brace. A kind without members leaves the tag alone
  // in the object.
  std::string out = "{";
  write_string(out, tag_key);
  out += ':';
  write_string(out, tag);
  std::visit([&](const auto& kind) { write_members(out, members::flat(kind), false); }, message);
  out += '}';
  return out;
}

// Builds a JSON value recursively. Bools, numbers and strings reach the last branch, where the
// return converts them.
template <typename Value> util::Json to_json(const Value& value) {
  if constexpr (std::is_enum_v<Value>) {
    return std::string(wire_name(value));
  } else if constexpr (IsOptional<Value>::value) {
    return value ? to_json(*value) : util::Json(nullptr);
  } else if constexpr (IsVector<Value>::value) {
    // Made an array explicitly, since a default value is null and an empty list must come out as
    // [].
    util::Json list = util::Json::array();
    for (const auto& element : value) {
      list.push_back(to_json(element));
    }
    return list;
  } else if constexpr (members::is_record<Value>) {
    // Made an object explicitly for the same reason: a record without members gives {} and not
    // null.
    util::Json object = util::Json::object();
    for_each_member<Value>(
        [&](const auto& member) { object[std::string(member.name)] = to_json(value.*(member.place)); });
    return object;
  } else {
    return value;
  }
}

// The same forms as to_json, written straight into a writer.
template <typename Value> void write_json(util::JsonWriter& out, const Value& value);

// Opens and closes no object, so the caller must have one open in `out`; write_json puts the begin
// and end around nested records itself.
template <typename Record> void write_json_members(util::JsonWriter& out, const Record& record) {
  for_each_member<Record>([&](const auto& member) {
    out.key(member.name);
    write_json(out, record.*(member.place));
  });
}

// The branches must stay in step with to_json, or the same record would take two different forms.
template <typename Value> void write_json(util::JsonWriter& out, const Value& value) {
  if constexpr (std::is_same_v<Value, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_enum_v<Value>) {
    out.text(wire_name(value));
  } else if constexpr (std::is_integral_v<Value>) {
    out.number(value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    out.text(value);
  } else if constexpr (IsOptional<Value>::value) {
    if (value) {
      write_json(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (IsVector<Value>::value) {
    out.begin_array();
    for (const auto& element : value) {
      write_json(out, element);
    }
    out.end_array();
  } else {
    static_assert(members::is_record<Value>);
    out.begin_object();
    write_json_members(out, value);
    out.end_object();
  }
}

} // namespace

// The key "op" is the one read_request searches for; the two must agree.
std::string write_request(const Request& request) {
  return write_tagged("op", op_name(request), request);
}

// The key "reply" must likewise match the one read_reply searches for.
std::string write_reply(const Reply& reply) {
  return write_tagged("reply", tag_name(reply), reply);
}

util::Json write_activity(const Activity& activity) {
  return to_json(activity);
}

util::Json write_deleted_item(const DeletedItem& item) {
  return to_json(item);
}

// Walks the same member table as write_activity, so a member added there appears in both.
void write_activity_members(util::JsonWriter& out, const Activity& activity) {
  write_json_members(out, activity);
}

std::string unreadable_reply_text(std::string_view description) {
  return std::string(k_unreadable_reply_prefix) + std::string(description);
}

} // namespace protocol
