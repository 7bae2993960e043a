#include "util/json.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StrictJson, RefusesRepeatedKeysAtAnyDepthAndKeepsOrder) {
  EXPECT_EQ(util::parse_json(R"({"a":1,"a":2})").error(), "duplicate field `a`");
  EXPECT_EQ(util::parse_json(R"({"x":[{"pid":1,"pid":1}]})").error(), "duplicate field `pid`");
  auto ordered = util::parse_json(R"({"z":1,"a":{"k":[1,2]},"m":null})");
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(ordered->dump(), R"({"z":1,"a":{"k":[1,2]},"m":null})");
}

TEST(StrictJson, SyntaxErrorsKeepLineAndColumn) {
  auto bad = util::parse_json("{\n  \"a\": tru\n}");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("parse error at line 3, column 0: syntax error", 0), 0U) << bad.error();
  EXPECT_EQ(bad.error().find("[json.exception"), std::string::npos) << bad.error();
}

TEST(StrictJson, NumberMembersCheckSignFractionAndRange) {
  auto doc = util::parse_json(
      R"({"neg":-1,"frac":1.5,"big":4294967296,"huge":18446744073709551615,"ok":7,"s":"t","n":null})");
  ASSERT_TRUE(doc.has_value());
  const util::JsonObject object(*doc);
  EXPECT_EQ(object.u64("neg").error(), "invalid value for field `neg`: expected an unsigned integer");
  EXPECT_EQ(object.u64("frac").error(), "invalid type for field `frac`: expected an unsigned integer");
  EXPECT_EQ(*object.u64("huge"), 18446744073709551615ULL);
  EXPECT_EQ(object.i64("huge").error(), "invalid value for field `huge`: expected a signed 64-bit integer");
  EXPECT_EQ(*object.i64("neg"), -1);
  EXPECT_EQ(object.text("absent").error(), "missing field `absent`");
}

TEST(PrettyJson, TwoSpacesNoTrailingNewlineEmptyArrayInline) {
  util::Json doc = util::Json::object();
  doc["roots"] = util::Json::array();
  doc["nested"] = {{"k", 1}};
  EXPECT_EQ(*util::write_pretty_json(doc), "{\n  \"roots\": [],\n  \"nested\": {\n    \"k\": 1\n  }\n}");
  EXPECT_FALSE(util::write_pretty_json(util::Json("\xff")).has_value());
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(util::trim_unicode_whitespace("\xe2\x80\x83 id-1\t\n\xc2\xa0"), "id-1");
  EXPECT_EQ(util::trim_unicode_whitespace("\xe3\x80\x80"), "");
  EXPECT_EQ(util::trim_unicode_whitespace(" a b "), "a b");
  EXPECT_EQ(util::trim_unicode_whitespace("\xc3\xa9"), "\xc3\xa9"); // é is not white space
  EXPECT_TRUE(util::is_valid_utf8("h\xc3\xa9"));
  EXPECT_FALSE(util::is_valid_utf8("h\xc3"));
  EXPECT_FALSE(util::is_valid_utf8("\xed\xa0\x80")); // a surrogate
}

TEST(Text, VisibleControlsKeepsATextOnItsLineAndInItsOrder) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain é ✓ \xff", "plain é ✓ \xff"},
      {"a\nb\r\tc\x1b[2J\x7f", "a\\nb\\r\\tc\\x1b[2J\\x7f"},
      {"next\xc2\x85line", "next\\u0085line"},
      // U+2028, U+2029, U+202E, U+2066, U+200F, U+061C
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"txt.\u202Eexe.pdf", "txt.\\u202eexe.pdf"},
      {"\u2066x\u2069 \u200F \u061C", "\\u2066x\\u2069 \\u200f \\u061c"},
      // Neighbours of those controls stay as they are.
      {"\u2027\u202F\u2065\u206A\u200D", "\u2027\u202F\u2065\u206A\u200D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::visible_controls(c.text), c.shown) << c.text;
  }
}

TEST(OsError, NamesTheCode) {
  EXPECT_EQ(util::os_error_text(2), "No such file or directory (os error 2)");
}

} // namespace
