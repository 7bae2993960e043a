// Strict decoding of messages and the update record. The text is read as a stream of events whose
// typed readers (record_reader.hpp) put each value straight into its record's member: a 16 MiB reply
// never becomes a generic document. The events come from the fast reader of json_events.hpp; when it
// refuses the text, nlohmann's event (SAX) reader reads it again from the start and is the judge,
// so a syntax error is always described in nlohmann's words with its line and column.
// A message's tag is located first by a light scan of the top level, so that its members are read
// as the right kind even when the tag comes last.

#include "protocol/codec.hpp"
#include "protocol/json_events.hpp"
#include "protocol/record_reader.hpp"
#include "protocol/tag_scan.hpp"
#include "util/text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace protocol {
namespace decoding {
namespace {

// Deeper nesting than this fails the message: nothing the protocol carries comes close, and a
// line of brackets would otherwise hold a reader per level.
constexpr std::size_t k_max_depth = 128;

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

// Takes the events of either reader. After the first fault it goes on taking them without acting,
// so that a syntax error further on is still found: the text is read whole before it is interpreted.
class Handler {
public:
  using string_t = nlohmann::json::string_t;

  explicit Handler(std::unique_ptr<Container> root) : m_root(std::move(root)) {}

  const std::string& syntax_error() const { return m_syntax_error; }
  const std::string& fault() const { return m_fault; }
  bool failed() const { return m_failed; }

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool value) {
    Scalar scalar_value;
    scalar_value.kind = Scalar::Kind::Boolean;
    scalar_value.boolean = value;
    return scalar(scalar_value);
  }
  bool number_integer(std::int64_t value) {
    Scalar scalar_value;
    scalar_value.kind = Scalar::Kind::Negative;
    scalar_value.negative = value;
    return scalar(scalar_value);
  }
  bool number_unsigned(std::uint64_t value) {
    Scalar scalar_value;
    scalar_value.kind = Scalar::Kind::Unsigned;
    scalar_value.unsigned_number = value;
    return scalar(scalar_value);
  }
  bool number_float(double, const string_t& written) {
    Scalar scalar_value;
    scalar_value.kind = Scalar::Kind::Float;
    scalar_value.text = written;
    return scalar(scalar_value);
  }
  bool string(std::string_view value) {
    Scalar scalar_value;
    scalar_value.kind = Scalar::Kind::String;
    scalar_value.text = value;
    return scalar(scalar_value);
  }
  bool string(string_t& value) { return string(std::string_view(value)); }
  bool binary(nlohmann::json::binary_t&) { return true; }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string_view name) {
    if (!m_failed && !m_stack.back()->key(name, m_fault)) {
      m_failed = true;
    }
    return true;
  }
  bool key(string_t& name) { return key(std::string_view(name)); }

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
    if (m_stack.size() == k_max_depth) {
      m_fault = "nesting deeper than " + std::to_string(k_max_depth) + " levels";
      m_failed = true;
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

// Reads the whole text as one JSON object into the reader that `make_root` gives. Should the fast
// reader refuse the text, `make_root` is called again for a fresh start with nlohmann's reader.
template <typename MakeRoot> util::Result<void> read_object(std::string_view text, MakeRoot make_root) {
  {
    Handler handler(make_root());
    if (read_json_events(text, handler)) {
      if (handler.failed()) {
        return util::fail(handler.fault());
      }
      return {};
    }
  }
  Handler handler(make_root());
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

// Reads the whole text into `record`, allowing `tag_key` once beside its members.
template <typename Record>
util::Result<void> read_record(std::string_view text, Record& record, std::string_view tag_key = {}) {
  return read_object(text, [&] {
    record = Record{};
    return std::make_unique<RecordReader<Record>>(record, tag_key);
  });
}

// Reads the text as the Message's alternative I, whose tag was found already.
// GCC 12 follows the variant's construction into its move and calls members of the alternatives
// not chosen maybe uninitialized, more so in sanitizer builds: a false positive, silenced here alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <typename Message, std::size_t I>
util::Result<Message> read_kind(std::string_view text, std::string_view tag_key) {
  util::Result<Message> message(Message(std::in_place_index<I>));
  auto read = read_record(text, members::flat(std::get<I>(*message)), tag_key);
  if (!read) {
    return read.failure();
  }
  return message;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
      if (tags[index] == scan.value) {
        return read_kind<Message>(index, text, tag_key, std::make_index_sequence<Count>{});
      }
    }
  }
  // Without a tag to go by, the text is still read whole: a syntax error or a repeated key is the
  // fault to report before the tag's.
  auto read = read_object(text, [] { return std::make_unique<Skipper>(true); });
  if (!read) {
    return read.failure();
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
  auto read = decoding::read_record(json, status);
  if (!read) {
    return read.failure();
  }
  return status;
}

} // namespace protocol
