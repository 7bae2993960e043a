// The fault descriptions of the typed readers, and the reader of values nobody reads.

#include "protocol/record_reader.hpp"

namespace protocol::decoding {

std::string found_text(const Scalar& value) {
  switch (value.kind) {
  case Scalar::Kind::Null:
    return "null";
  case Scalar::Kind::Boolean:
    return "a boolean";
  case Scalar::Kind::Negative:
    return std::to_string(value.negative);
  case Scalar::Kind::Unsigned:
    return std::to_string(value.unsigned_number);
  case Scalar::Kind::Float:
    return std::string(value.text);
  case Scalar::Kind::String:
    return "a string";
  }
  return "a value";
}

bool type_fault(const Where& where, std::string_view expected, std::string_view found, std::string& fault) {
  fault = "invalid type for " + where.text() + ": expected " + std::string(expected) + ", found " +
          std::string(found);
  return false;
}

bool value_fault(const Where& where, std::string_view expected, const Scalar& value, std::string& fault) {
  fault = "invalid value for " + where.text() + ": expected " + std::string(expected) + ", found " +
          found_text(value);
  return false;
}

bool unknown_name_fault(const Where& where, std::string_view name, const std::string_view* names,
                        std::size_t count, std::string& fault) {
  fault = "unknown variant `" + std::string(name) + "` for " + where.text() + ", expected one of ";
  for (std::size_t index = 0; index < count; ++index) {
    fault += (index == 0 ? "`" : ", `") + std::string(names[index]) + "`";
  }
  return false;
}

std::string duplicate_fault(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

std::string missing_fault(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

bool Skipper::key(std::string_view name, std::string& fault) {
  if (m_object && !m_keys.emplace(name).second) {
    fault = duplicate_fault(name);
    return false;
  }
  return true;
}

} // namespace protocol::decoding
