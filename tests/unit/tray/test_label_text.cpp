#include "tray/label_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += part;
  }
  return out;
}

TEST(TrayMenu, LabelText) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  const std::string sixty_five = repeat("x", 20) + "MIDDLE" + repeat("y", 39);
  const Case cases[] = {
      {"64 characters stay", tray::shorten_middle(repeat("é", 64), 64), repeat("é", 64)},
      {"65 characters lose the middle", tray::shorten_middle(sixty_five, 64),
       repeat("x", 20) + "M…DLE" + repeat("y", 39)},
      {"counted in characters, not bytes", tray::shorten_middle(repeat("é", 65), 64),
       repeat("é", 21) + "…" + repeat("é", 42)},
      {"broken bytes count one each", tray::shorten_middle(repeat("\xff", 70), 64),
       repeat("\xff", 21) + "…" + repeat("\xff", 42)},
      {"90 characters stay", tray::clean_label(repeat("é", 90)), repeat("é", 90)},
      {"91 characters are cut", tray::clean_label(repeat("é", 91)), repeat("é", 89) + "…"},
      {"ampersands doubled", tray::clean_label("Tom & Jerry &"), "Tom && Jerry &&"},
      {"cut before doubling", tray::clean_label(repeat("&", 95)), repeat("&", 178) + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.name;
  }
}

} // namespace
