// The fast JSON event reader against nlohmann's: whatever the fast one accepts, nlohmann's must
// accept with the very same events, and the fast one may refuse only what nlohmann refuses (or the
// few things it leaves to nlohmann on purpose).

#include "protocol/codec.hpp"
#include "protocol/json_events.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace {

using nlohmann::json;

// Writes every event down as a short text.
struct Recorder {
  std::vector<std::string> events;

  bool add(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
  bool null() { return add("null"); }
  bool boolean(bool value) { return add(value ? "true" : "false"); }
  bool number_integer(json::number_integer_t value) { return add("i" + std::to_string(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return add("u" + std::to_string(value)); }
  bool number_float(json::number_float_t, const json::string_t& written) { return add("f" + written); }
  bool string(std::string_view value) { return add("s" + std::string(value)); }
  bool string(json::string_t& value) { return add("s" + value); }
  bool binary(json::binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(std::string_view name) { return add("k" + std::string(name)); }
  bool key(json::string_t& name) { return add("k" + name); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

struct Outcome {
  bool accepted = false;
  std::vector<std::string> events;
};

Outcome fast(const std::string& text) {
  Recorder recorder;
  const bool accepted = protocol::decoding::read_json_events(text, recorder);
  return {accepted, recorder.events};
}

Outcome nlohmann_reader(const std::string& text) {
  Recorder recorder;
  const bool accepted = json::sax_parse(text, &recorder);
  return {accepted, recorder.events};
}

// Texts the fast reader leaves to nlohmann although nlohmann accepts them.
bool left_to_nlohmann(const std::string& text) {
  return text.starts_with("\xef\xbb\xbf") || text.find("e-400") != std::string::npos;
}

void expect_agreement(const std::string& text) {
  const Outcome ours = fast(text);
  const Outcome theirs = nlohmann_reader(text);
  if (ours.accepted) {
    EXPECT_TRUE(theirs.accepted) << "accepted what nlohmann refuses: "
                                 << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
    EXPECT_EQ(ours.events, theirs.events) << text;
  } else if (theirs.accepted) {
    EXPECT_TRUE(left_to_nlohmann(text)) << "refused what nlohmann accepts: "
                                        << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

TEST(JsonEvents, AgreeWithNlohmannOnTrickyTexts) {
  const std::string texts[] = {
      "",
      " ",
      "{}",
      "[]",
      " {} \n",
      "[1,2]",
      "[1,]",
      "{,}",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":})",
      "[1]]",
      "{}{}",
      "{} x",
      "01",
      "[01]",
      "-",
      "-0",
      "-0.0",
      "1.",
      ".5",
      "1e",
      "1e+",
      "1E-2",
      "1.5e3",
      "[-]",
      "[--1]",
      "[+1]",
      "[0x10]",
      "[NaN]",
      "[Infinity]",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "99999999999999999999999",
      "1e400",
      "-1e400",
      "1e-400",
      R"("\u0000")",
      R"("\ud800")",
      R"("\ud800\udc00")",
      R"("\udc00")",
      R"("\uD83D\uDE00")",
      R"("\ud83d x")",
      R"("\x")",
      R"("\U0041")",
      R"("\u004")",
      R"("\u004g")",
      R"({"\u0041\n":1})",
      R"(["\/\b\f\n\r\t\"\\"])",
      "\"\t\"",
      "\"\x7f\"",
      "\"\xc0\x80\"",
      "\"\xc2\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xed\x9f\xbf\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf4\x8f\xbf\xbf\"",
      "\"\xe2\x82\xac\"",
      "\"\xe2\x82\"",
      "\"\xff\"",
      "\"\xf0\x9f\x98\"",
      "\"a\\\"",
      "\xef\xbb\xbf{}",
      "\xef\xbb{}",
      "true",
      "truex",
      "tru",
      "nul",
      "[true false]",
      "[null,false]",
      "\"abc",
      R"({"a":[{"b":null}],"c":{"d":[1.25,-3,"x"]}})",
      "[1 2]",
      "{\"a\":1 \"b\":2}",
      "[\"a\":1]",
      "{\"a\",1}",
      "[1,\n2\r,\t3]",
      std::string(1000, '[') + std::string(1000, ']'),
      std::string(3, '\0'),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    expect_agreement(text);
  }
}

TEST(JsonEvents, AgreeWithNlohmannOnMutatedReplies) {
  protocol::DaemonStatus status;
  status.state = "sync \"quoted\" \\ h\xc3\xa9 \xf0\x9f\x98\x80 \x01";
  status.skips = {"a", "b\n"};
  status.progress = protocol::Progress{};
  status.progress->moved = -3;
  status.recent = {protocol::Activity{1, protocol::Direction::Up, protocol::Change::Moved, "p", "q"}};
  const std::string seeds[] = {
      protocol::write_reply(protocol::reply::Status{status}),
      R"({"reply":"deleted","head":18446744073709551615,"items":[{"id":"\u00e9\ud83d\ude00","x":[1.5e-3,-0,true,null]}]})",
  };
  using namespace std::string_literals;
  const std::string bytes = "{}[],:\"\\u0-.eE1x \n\t\x00\x1f\x7f\x80\xbf\xc3\xed\xf4\xfftnf+9"s;
  std::mt19937 random(20240601);
  for (const auto& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int edit = 0; edit < edits && !text.empty(); ++edit) {
        const std::size_t at = random() % text.size();
        const char byte = bytes[random() % bytes.size()];
        switch (random() % 3) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        default:
          text.erase(at, 1);
        }
      }
      expect_agreement(text);
      if (testing::Test::HasFailure()) {
        return;
      }
    }
  }
}

TEST(JsonEvents, RepliesLeftToNlohmannStillDecode) {
  const auto with_mark = protocol::read_reply("\xef\xbb\xbf{\"reply\":\"done\"}");
  ASSERT_TRUE(with_mark.has_value()) << with_mark.error();
  EXPECT_TRUE(std::holds_alternative<protocol::reply::Done>(*with_mark));
  const auto tiny = protocol::read_reply(R"({"reply":"done","x":1e-400})");
  EXPECT_TRUE(tiny.has_value());
  EXPECT_EQ(protocol::read_reply(R"({"reply":"done","x":1e400})").error(), "number overflow parsing '1e400'");
}

TEST(JsonEvents, DeepNestingFailsWithoutAReaderPerLevel) {
  const std::string deep =
      R"({"reply":"done","x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  EXPECT_EQ(protocol::read_reply(deep).error(), "nesting deeper than 128 levels");
  const std::string fine = R"({"reply":"done","x":)" + std::string(120, '[') + std::string(120, ']') + "}";
  EXPECT_TRUE(protocol::read_reply(fine).has_value());
}

} // namespace
