#pragma once
// The typed readers behind the strict decoder. The JSON reader's events go to the reader of the
// innermost object or list being read, which puts values straight into the record's members, so no
// document is built in between. Each reader reports a fault as a sentence naming the member.

#include "protocol/members.hpp"
#include "protocol/names.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace protocol::decoding {

// One JSON value that is not an object or a list. `text` is a string's content or a fractional
// (or too large) number's digits as written; it lives only as long as the event.
struct Scalar {
  enum class Kind { Null, Boolean, Negative, Unsigned, Float, String };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t negative = 0;
  std::uint64_t unsigned_number = 0;
  std::string_view text;
};

// The reader of one object or list.
class Container {
public:
  virtual ~Container() = default;
  // A member's name; only objects get these. Sets the member that the next value fills.
  virtual bool key(std::string_view name, std::string& fault) = 0;
  // A scalar value for the current member or the next item.
  virtual bool scalar(const Scalar& value, std::string& fault) = 0;
  // An object (or a list) starting as the current member or the next item: the reader that takes
  // its contents, or null with `fault` set.
  virtual std::unique_ptr<Container> open(bool object, std::string& fault) = 0;
  // The end of this object or list.
  virtual bool close(std::string& fault) = 0;
};

// Where a value goes, for fault descriptions: "field `x`" or "an item of field `x`".
struct Where {
  std::string_view name;
  bool item = false;
  std::string text() const { return (item ? "an item of field `" : "field `") + std::string(name) + "`"; }
};

std::string found_text(const Scalar& value);
bool type_fault(const Where& where, std::string_view expected, std::string_view found, std::string& fault);
bool value_fault(const Where& where, std::string_view expected, const Scalar& value, std::string& fault);
bool unknown_name_fault(const Where& where, std::string_view name, const std::string_view* names,
                        std::size_t count, std::string& fault);
std::string duplicate_fault(std::string_view name);
std::string missing_fault(std::string_view name);

// A member or an item that nobody reads: any value, with repeated keys still refused.
class Skipper final : public Container {
public:
  explicit Skipper(bool object) : m_object(object) {}
  bool key(std::string_view name, std::string& fault) override;
  bool scalar(const Scalar&, std::string&) override { return true; }
  std::unique_ptr<Container> open(bool object, std::string&) override {
    return std::make_unique<Skipper>(object);
  }
  bool close(std::string&) override { return true; }

private:
  bool m_object;
  std::unordered_set<std::string> m_keys;
};

// What a value of each member type is described as.
template <typename Value> constexpr std::string_view expected_text() {
  if constexpr (std::is_same_v<Value, bool>) {
    return "a boolean";
  } else if constexpr (std::is_same_v<Value, std::uint32_t>) {
    return "an unsigned 32-bit integer";
  } else if constexpr (std::is_same_v<Value, std::uint64_t>) {
    return "an unsigned 64-bit integer";
  } else if constexpr (std::is_same_v<Value, std::int64_t>) {
    return "a signed 64-bit integer";
  } else if constexpr (std::is_same_v<Value, std::string> || std::is_enum_v<Value>) {
    return "a string";
  } else if constexpr (members::IsOptional<Value>::value) {
    return expected_text<typename Value::value_type>();
  } else if constexpr (members::IsVector<Value>::value) {
    return "a list";
  } else {
    static_assert(members::is_record<Value>);
    return "an object";
  }
}

// An unsigned integer within Max; -0 counts as 0.
template <typename Unsigned>
bool read_unsigned(Unsigned& place, const Scalar& value, const Where& where, std::string& fault) {
  constexpr std::string_view expected = expected_text<Unsigned>();
  switch (value.kind) {
  case Scalar::Kind::Unsigned:
    if (value.unsigned_number > std::numeric_limits<Unsigned>::max()) {
      return value_fault(where, expected, value, fault);
    }
    place = static_cast<Unsigned>(value.unsigned_number);
    return true;
  case Scalar::Kind::Negative:
    if (value.negative != 0) {
      return value_fault(where, expected, value, fault);
    }
    place = 0;
    return true;
  case Scalar::Kind::Float:
    return value_fault(where, expected, value, fault);
  default:
    return type_fault(where, expected, found_text(value), fault);
  }
}

inline bool read_signed(std::int64_t& place, const Scalar& value, const Where& where, std::string& fault) {
  constexpr std::string_view expected = expected_text<std::int64_t>();
  switch (value.kind) {
  case Scalar::Kind::Negative:
    place = value.negative;
    return true;
  case Scalar::Kind::Unsigned:
    if (value.unsigned_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return value_fault(where, expected, value, fault);
    }
    place = static_cast<std::int64_t>(value.unsigned_number);
    return true;
  case Scalar::Kind::Float:
    return value_fault(where, expected, value, fault);
  default:
    return type_fault(where, expected, found_text(value), fault);
  }
}

// Puts a scalar into a member of type Value.
template <typename Value>
bool read_scalar(Value& place, const Scalar& value, const Where& where, std::string& fault) {
  if constexpr (members::IsOptional<Value>::value) {
    if (value.kind == Scalar::Kind::Null) {
      place.reset();
      return true;
    }
    return read_scalar(place.emplace(), value, where, fault);
  } else if constexpr (std::is_same_v<Value, bool>) {
    if (value.kind != Scalar::Kind::Boolean) {
      return type_fault(where, expected_text<Value>(), found_text(value), fault);
    }
    place = value.boolean;
    return true;
  } else if constexpr (std::is_same_v<Value, std::int64_t>) {
    return read_signed(place, value, where, fault);
  } else if constexpr (std::is_integral_v<Value>) {
    return read_unsigned(place, value, where, fault);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    if (value.kind != Scalar::Kind::String) {
      return type_fault(where, expected_text<Value>(), found_text(value), fault);
    }
    place = value.text;
    return true;
  } else if constexpr (std::is_enum_v<Value>) {
    if (value.kind != Scalar::Kind::String) {
      return type_fault(where, expected_text<Value>(), found_text(value), fault);
    }
    const auto named = from_wire_name<Value>(value.text);
    if (!named) {
      const auto& names = EnumNames<Value>::names;
      return unknown_name_fault(where, value.text, names.data(), names.size(), fault);
    }
    place = *named;
    return true;
  } else {
    return type_fault(where, expected_text<Value>(), found_text(value), fault);
  }
}

template <typename Record> class RecordReader;
template <typename Item> class ListReader;

// The reader for an object or list starting as a member of type Value.
template <typename Value>
std::unique_ptr<Container> open_value(Value& place, bool object, const Where& where, std::string& fault) {
  if constexpr (members::IsOptional<Value>::value) {
    return open_value(place.emplace(), object, where, fault);
  } else if constexpr (members::IsVector<Value>::value) {
    if (!object) {
      return std::make_unique<ListReader<typename Value::value_type>>(place, where.name);
    }
  } else if constexpr (members::is_record<Value>) {
    if (object) {
      return std::make_unique<RecordReader<Value>>(place);
    }
  }
  type_fault(where, expected_text<Value>(), object ? "an object" : "a list", fault);
  return nullptr;
}

// The index of the member called `name`, or -1.
template <typename Record> int member_index(std::string_view name) {
  int index = -1;
  int at = 0;
  members::for_each_member<Record>([&](const auto& member) {
    if (index < 0 && member.name == name) {
      index = at;
    }
    ++at;
  });
  return index;
}

// f(member) for the member at `index`, which must be valid.
template <typename Out, typename Record, typename F> Out with_member(std::size_t index, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    Out out{};
    (void)((I == index ? (out = f(std::get<I>(members::Members<Record>::list)), true) : false) || ...);
    return out;
  }(std::make_index_sequence<members::member_count<Record>()>{});
}

// The members of one record, in any order. `tag_key` names the message's tag, which the record
// allows once beside its own members and whose value was already read.
template <typename Record> class RecordReader final : public Container {
public:
  static_assert(members::member_count<Record>() < 64);

  explicit RecordReader(Record& record, std::string_view tag_key = {})
      : m_record(record), m_tag_key(tag_key) {}

  bool key(std::string_view name, std::string& fault) override {
    if (!m_tag_key.empty() && name == m_tag_key) {
      return note_key(s_tag_bit, name, fault);
    }
    const int index = member_index<Record>(name);
    if (index < 0) {
      m_current = -1;
      if (!m_unknown.emplace(name).second) {
        fault = duplicate_fault(name);
        return false;
      }
      return true;
    }
    m_current = index;
    return note_key(std::uint64_t{1} << index, name, fault);
  }

  bool scalar(const Scalar& value, std::string& fault) override {
    if (m_current < 0) {
      return true;
    }
    return with_member<bool, Record>(static_cast<std::size_t>(m_current), [&](const auto& member) {
      return read_scalar(m_record.*(member.place), value, Where{member.name}, fault);
    });
  }

  std::unique_ptr<Container> open(bool object, std::string& fault) override {
    if (m_current < 0) {
      return std::make_unique<Skipper>(object);
    }
    return with_member<std::unique_ptr<Container>, Record>(
        static_cast<std::size_t>(m_current), [&](const auto& member) {
          return open_value(m_record.*(member.place), object, Where{member.name}, fault);
        });
  }

  bool close(std::string& fault) override {
    bool complete = true;
    std::uint64_t bit = 1;
    members::for_each_member<Record>([&](const auto& member) {
      if (complete && member.presence == members::Presence::Required && (m_seen & bit) == 0) {
        fault = missing_fault(member.name);
        complete = false;
      }
      bit <<= 1;
    });
    return complete;
  }

private:
  static constexpr std::uint64_t s_tag_bit = std::uint64_t{1} << 63;

  bool note_key(std::uint64_t bit, std::string_view name, std::string& fault) {
    if ((m_seen & bit) != 0) {
      fault = duplicate_fault(name);
      return false;
    }
    m_seen |= bit;
    if (bit == s_tag_bit) {
      m_current = -1;
    }
    return true;
  }

  Record& m_record;
  std::string_view m_tag_key;
  std::uint64_t m_seen = 0;
  int m_current = -1;
  std::unordered_set<std::string> m_unknown;
};

// The items of a list member, appended as they come.
template <typename Item> class ListReader final : public Container {
public:
  ListReader(std::vector<Item>& list, std::string_view name) : m_list(list), m_where{name, true} {}

  bool key(std::string_view, std::string&) override { return true; }

  bool scalar(const Scalar& value, std::string& fault) override {
    return read_scalar(m_list.emplace_back(), value, m_where, fault);
  }

  // The item's reader fills the new last item; nothing is appended while it reads.
  std::unique_ptr<Container> open(bool object, std::string& fault) override {
    return open_value(m_list.emplace_back(), object, m_where, fault);
  }

  bool close(std::string&) override { return true; }

private:
  std::vector<Item>& m_list;
  Where m_where;
};

} // namespace protocol::decoding
