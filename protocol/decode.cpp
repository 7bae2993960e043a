// Strict decoding of messages and the update record. The text is read once by nlohmann's event
// (SAX) reader, whose events the typed readers of record_reader.hpp turn straight into records: a
// 16 MiB reply never becomes a generic document. A message's tag is located first, by a light scan
// of the top level, so that its members can be read as the right kind even when the tag comes last.

#include "protocol/codec.hpp"
#include "protocol/record_reader.hpp"
#include "protocol/tag_scan.hpp"
#include "util/text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace protocol {
namespace decoding {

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
    return *value.text;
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

bool unknown_name_fault(const Where& where, const std::string& name, const std::string_view* names,
                        std::size_t count, std::string& fault) {
  fault = "unknown variant `" + name + "` for " + where.text() + ", expected one of ";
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

bool Skipper::key(const std::string& name, std::string& fault) {
  if (m_object && !m_keys.insert(name).second) {
    fault = duplicate_fault(name);
    return false;
  }
  return true;
}

namespace {

// The reader quotes the bytes it stopped at, which may be a broken character; the description is
// shown to people and written into JSON, so each bad byte becomes U+FFFD.
std::string valid_utf8(std::string_view text) {
  if (util::is_valid_utf8(text)) {
    return std::string(text);
  }
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    const auto character = text.substr(at, length);
    if (util::is_valid_utf8(character)) {
      out += character;
      at += character.size();
    } else {
      out += "\xef\xbf\xbd";
      ++at;
    }
  }
  return out;
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: …" without the bracket.
std::string without_exception_prefix(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const auto end = text.find("] ");
    if (end != std::string::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return valid_utf8(text);
}

// Takes nlohmann's events. After the first fault it keeps reading without acting, so that a syntax
// error anywhere in the text is what gets reported: the text is read whole before it is interpreted.
class Handler {
public:
  using string_t = nlohmann::json::string_t;

  explicit Handler(std::unique_ptr<Container> root) : m_root(std::move(root)) {}

  const std::string& syntax_error() const { return m_syntax_error; }
  const std::string& fault() const { return m_fault; }
  bool failed() const { return m_failed; }

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool value) {
    Scalar scalar_value{Scalar::Kind::Boolean};
    scalar_value.boolean = value;
    return scalar(scalar_value);
  }
  bool number_integer(std::int64_t value) {
    Scalar scalar_value{Scalar::Kind::Negative};
    scalar_value.negative = value;
    return scalar(scalar_value);
  }
  bool number_unsigned(std::uint64_t value) {
    Scalar scalar_value{Scalar::Kind::Unsigned};
    scalar_value.unsigned_number = value;
    return scalar(scalar_value);
  }
  bool number_float(double, const string_t& written) {
    Scalar scalar_value{Scalar::Kind::Float};
    scalar_value.text = &written;
    return scalar(scalar_value);
  }
  bool string(string_t& value) {
    Scalar scalar_value{Scalar::Kind::String};
    scalar_value.text = &value;
    return scalar(scalar_value);
  }
  bool binary(nlohmann::json::binary_t&) { return true; }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (!m_failed && !m_stack.back()->key(name, m_fault)) {
      m_failed = true;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    m_syntax_error = without_exception_prefix(error.what());
    return false;
  }

private:
  bool scalar(const Scalar& value) {
    if (m_failed) {
      return true;
    }
    if (m_stack.empty()) {
      return not_an_object(found_text(value));
    }
    if (!m_stack.back()->scalar(value, m_fault)) {
      m_failed = true;
    }
    return true;
  }

  bool open(bool object) {
    if (m_failed) {
      return true;
    }
    if (m_stack.empty()) {
      if (!object) {
        return not_an_object("a list");
      }
      m_stack.push_back(std::move(m_root));
      return true;
    }
    auto child = m_stack.back()->open(object, m_fault);
    if (!child) {
      m_failed = true;
      return true;
    }
    m_stack.push_back(std::move(child));
    return true;
  }

  bool close() {
    if (m_failed) {
      return true;
    }
    if (!m_stack.back()->close(m_fault)) {
      m_failed = true;
    }
    m_stack.pop_back();
    return true;
  }

  bool not_an_object(const std::string& found) {
    m_fault = "invalid type: expected a JSON object, found " + found;
    m_failed = true;
    return true;
  }

  std::unique_ptr<Container> m_root;
  std::vector<std::unique_ptr<Container>> m_stack;
  std::string m_syntax_error;
  std::string m_fault;
  bool m_failed = false;
};

// Reads the whole text as one JSON object into `root`.
util::Result<void> read_object(std::string_view text, std::unique_ptr<Container> root) {
  Handler handler(std::move(root));
  bool accepted = false;
  try {
    accepted = nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
  } catch (const std::exception& error) {
    return util::fail(without_exception_prefix(error.what()));
  }
  if (!handler.syntax_error().empty()) {
    return util::fail(handler.syntax_error());
  }
  if (handler.failed()) {
    return util::fail(handler.fault());
  }
  if (!accepted) {
    return util::fail("the text is not JSON");
  }
  return {};
}

// Reads the text as the Message's alternative I, whose tag was found already.
template <typename Message, std::size_t I>
util::Result<Message> read_kind(std::string_view text, std::string_view tag_key) {
  std::variant_alternative_t<I, Message> kind{};
  auto& record = members::flat(kind);
  auto read = read_object(
      text, std::make_unique<RecordReader<std::remove_reference_t<decltype(record)>>>(record, tag_key));
  if (!read) {
    return util::Failure{read.error()};
  }
  return Message(std::in_place_index<I>, std::move(kind));
}

template <typename Message, std::size_t... I>
util::Result<Message> read_kind(std::size_t index, std::string_view text, std::string_view tag_key,
                                std::index_sequence<I...>) {
  using Reader = util::Result<Message> (*)(std::string_view, std::string_view);
  static constexpr std::array<Reader, sizeof...(I)> readers = {&read_kind<Message, I>...};
  return readers[index](text, tag_key);
}

// A message tagged by `tag_key`, whose values name the Message's alternatives in order.
template <typename Message, std::size_t Count>
util::Result<Message> read_tagged(std::string_view text, std::string_view tag_key,
                                  const std::array<std::string_view, Count>& tags) {
  static_assert(Count == std::variant_size_v<Message>);
  const TagScan scan = find_top_level_text(text, tag_key);
  if (scan.outcome == TagScan::Outcome::Found) {
    for (std::size_t index = 0; index < Count; ++index) {
      if (tags[index] != scan.value) {
        continue;
      }
      return read_kind<Message>(index, text, tag_key, std::make_index_sequence<Count>{});
    }
  }
  // Without a tag to go by, the text is still read whole: a syntax error or a repeated key is the
  // fault to report before the tag's.
  auto read = read_object(text, std::make_unique<Skipper>(true));
  if (!read) {
    return util::Failure{read.error()};
  }
  const Where where{tag_key};
  std::string fault;
  switch (scan.outcome) {
  case TagScan::Outcome::Found:
    unknown_name_fault(where, scan.value, tags.data(), tags.size(), fault);
    return util::fail(fault);
  case TagScan::Outcome::NotString:
    type_fault(where, "a string", scan.value, fault);
    return util::fail(fault);
  default:
    return util::fail(missing_fault(tag_key));
  }
}

} // namespace
} // namespace decoding

util::Result<Reply> read_reply(std::string_view line) {
  return decoding::read_tagged<Reply>(line, "reply", k_reply_tags);
}

util::Result<Request> read_request(std::string_view line) {
  return decoding::read_tagged<Request>(line, "op", k_request_ops);
}

util::Result<UpdateStatus> read_update_status(std::string_view json) {
  UpdateStatus status;
  auto read = decoding::read_object(json, std::make_unique<decoding::RecordReader<UpdateStatus>>(status));
  if (!read) {
    return util::Failure{read.error()};
  }
  return status;
}

} // namespace protocol
