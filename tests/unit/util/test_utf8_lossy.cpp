#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Lossy, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"/opt/Grüße/トレイ/😀", "/opt/Grüße/トレイ/😀"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"a\xE2\x82", "a" + r},
      {"\xF0\x9F\x98x", r + "x"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::utf8_lossy(c.bytes), c.text);
  }
}

} // namespace
