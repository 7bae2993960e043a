// The debugging form of a reply, for texts such as "the daemon answered {}".

#include "protocol/codec.hpp"
#include "protocol/members.hpp"
#include "protocol/names.hpp"

#include <type_traits>

namespace protocol {
namespace {

using members::IsOptional;
using members::IsVector;

// Lists longer than this are shown by their length alone.
constexpr std::size_t k_listed_items = 3;

// Declared ahead because render and render_members call each other: a record inside a record comes
// back here through render.
template <typename Record> void render_members(std::string& out, const Record& record);

// The type picks the branch at compile time. Bool is tested before the integral branch because it
// is an integral type too and would otherwise show as 1 or 0.
template <typename Value> void render(std::string& out, const Value& value) {
  if constexpr (std::is_same_v<Value, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_enum_v<Value>) {
    out += wire_name(value);
  } else if constexpr (std::is_integral_v<Value>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    // Dumping through JSON gives the quotes and escapes; the replace handler keeps broken UTF-8
    // from throwing.
    out += util::Json(value).dump(-1, ' ', false, util::Json::error_handler_t::replace);
  } else if constexpr (IsOptional<Value>::value) {
    if (value) {
      render(out, *value);
    } else {
      out += "none";
    }
  } else if constexpr (IsVector<Value>::value) {
    // Three entries are written out, four become "[4 items]".
    if (value.size() > k_listed_items) {
      out += "[" + std::to_string(value.size()) + " items]";
      return;
    }
    out += '[';
    for (std::size_t index = 0; index < value.size(); ++index) {
      out += index == 0 ? "" : ", ";
      render(out, value[index]);
    }
    out += ']';
  } else {
    // A nested record carries its own name; the outermost one is named by debug_form instead.
    out += members::Members<Value>::name;
    render_members(out, value);
  }
}

// " { name: value, … }", or nothing for a record without members.
template <typename Record> void render_members(std::string& out, const Record& record) {
  bool first = true;
  members::for_each_member<Record>([&](const auto& member) {
    out += first ? " { " : ", ";
    first = false;
    out += member.name;
    out += ": ";
    render(out, record.*(member.place));
  });
  // Still true when no member was visited, so no brace was opened and none may be closed.
  if (!first) {
    out += " }";
  }
}

} // namespace

std::string debug_form(const Reply& reply) {
  std::string out(variant_name(reply));
  std::visit([&](const auto& kind) { render_members(out, members::flat(kind)); }, reply);
  return out;
}

} // namespace protocol
