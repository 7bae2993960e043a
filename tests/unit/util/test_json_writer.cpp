#include "util/json.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// One string written on its own.
std::string written(std::string_view text) {
  util::JsonWriter writer;
  writer.text(text);
  return writer.take();
}

TEST(JsonWriter, TextsAreEscapedAsTheCompactDumpDoes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {std::string("\b\f\n\r\t", 5), R"("\b\f\n\r\t")"},
      // Other control characters by number; NUL inside the text; DEL stays as it is.
      {std::string("a\x01\x1f\0z\x7f", 6), "\"a\\u0001\\u001f\\u0000z\x7f\""},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"\"at both ends\"", R"("\"at both ends\"")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(written(c.text), c.json);
    EXPECT_EQ(written(c.text), util::Json(c.text).dump());
  }
}

// Texts are scanned several bytes at a time: every special byte at every place of a longer text.
TEST(JsonWriter, SpecialBytesAnywhereInALongText) {
  const std::string specials[] = {"\"",       "\\",       "\n",           std::string(1, '\0'), "\x1f",
                                  "\x7f",     "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",   "\xff",
                                  "\xe2\x82", "\xc0\xaf"};
  for (const auto& special : specials) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string text = "abcdefghijklmnopqrstuvw";
      text.insert(at, special);
      SCOPED_TRACE(testing::Message() << "at " << at << ": " << util::Json(util::utf8_lossy(text)).dump());
      EXPECT_EQ(written(text), util::Json(util::utf8_lossy(text)).dump());
    }
  }
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"caf\xe9", "\"caf" + r + "\""},
      {"\xff\xfe", "\"" + r + r + "\""},
      // A cut-off sequence is one replacement, the quote after it still escaped.
      {"\xe2\x82\"", "\"" + r + "\\\"\""},
      // An overlong form and an encoded surrogate are not UTF-8 either.
      {"\xc0\xaf", "\"" + r + r + "\""},
      {"\xed\xa0\x80", "\"" + r + r + r + "\""},
      {"ok \xf0\x9f\x98", "\"ok " + r + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string json = written(c.text);
    EXPECT_EQ(json, c.json);
    const auto parsed = util::parse_json(json);
    ASSERT_TRUE(parsed) << parsed.error();
  }
}

TEST(JsonWriter, NestedValuesWithCommasInPlaceParseBack) {
  util::JsonWriter writer(16);
  writer.begin_object()
      .key("n")
      .number(std::numeric_limits<std::int64_t>::min())
      .key("u")
      .number(std::numeric_limits<std::uint64_t>::max())
      .key("small")
      .number(std::uint32_t{7})
      .key("list")
      .begin_array()
      .begin_array()
      .end_array()
      .begin_object()
      .end_object()
      .null()
      .boolean(true)
      .boolean(false)
      .text_or_null(std::nullopt)
      .text_or_null("t")
      .end_array()
      .key("raw")
      .raw(R"({"a":[1,2]})")
      .key("empty")
      .begin_object()
      .end_object()
      .key("k\"ey")
      .number(-1)
      .end_object();
  const std::string json = writer.take();
  EXPECT_EQ(json, R"({"n":-9223372036854775808,"u":18446744073709551615,"small":7,)"
                  R"("list":[[],{},null,true,false,null,"t"],"raw":{"a":[1,2]},"empty":{},"k\"ey":-1})");
  const auto parsed = util::parse_json(json);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->dump(), json);
  EXPECT_TRUE(writer.view().empty());

  // A writer reused after take starts a fresh value with no comma in front.
  writer.begin_array().number(1).end_array();
  EXPECT_EQ(writer.take(), "[1]");
}

TEST(JsonWriter, DocumentsAreWrittenAsTheirCompactDump) {
  const util::Json document = util::Json::parse(
      R"({"z":[1,-2,18446744073709551615,1.5,true,null,{}],"a":{"t":"x\ny","e":[]},"m":"\u00e9"})");
  util::JsonWriter writer;
  writer.begin_array().number(0);
  util::write_json(writer, document);
  writer.end_array();
  EXPECT_EQ(writer.take(), "[0," + document.dump() + "]");

  // Texts that are not UTF-8 are written with replacements, where the document's own dump would throw.
  util::JsonWriter broken;
  util::write_json(broken, util::Json::object({{"k\xff", util::Json::array({"v\xe9"})}}));
  EXPECT_EQ(broken.take(), "{\"k\xef\xbf\xbd\":[\"v\xef\xbf\xbd\"]}");
}

} // namespace
