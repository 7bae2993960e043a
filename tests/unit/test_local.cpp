#include "protocol/local.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::ScopedEnv;

TEST(UserDir, EnvironmentDecides) {
  struct Case {
    std::optional<std::string> user_dir_env;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/data/velto", "/home/ann", "/data/velto"},
      {"", "/home/ann", "/home/ann/Library/Application Support/Velto"},
      {std::nullopt, "/home/ann", "/home/ann/Library/Application Support/Velto"},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv dir("VELTO_USER_DIR", c.user_dir_env);
    ScopedEnv home("HOME", c.home);
    const auto found = protocol::user_dir();
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->string(), *c.expected);
    }
    EXPECT_EQ(protocol::control_address("abc").has_value(), c.expected.has_value());
  }
}

TEST(ControlAddress, CutsTheIdAtSixteenBytesOnACharacterBoundary) {
  ScopedEnv dir("VELTO_USER_DIR", "/u");
  struct Case {
    std::string id;
    std::string path;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrst", "/u/abcdefghijklmnop.sock"},
      {"abcdefghij", "/u/abcdefghij.sock"},
      {"abcdefghijklmnop", "/u/abcdefghijklmnop.sock"},
      // 15 ASCII bytes, then "é" (2 bytes): byte 16 is inside the character, so the id is kept whole.
      {"abcdefghijklmno\xc3\xa9xyz", "/u/abcdefghijklmno\xc3\xa9xyz.sock"},
      // 14 ASCII bytes then "é": byte 16 starts "x", so the cut keeps the whole "é".
      {"abcdefghijklmn\xc3\xa9xyz", "/u/abcdefghijklmn\xc3\xa9.sock"},
  };
  for (const auto& c : cases) {
    const auto address = protocol::control_address(c.id);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->form, protocol::ControlAddress::Form::Path);
    EXPECT_EQ(address->value, c.path) << c.id;
  }
  EXPECT_EQ(protocol::control_address("abc")->debug(), "Path(\"/u/abc.sock\")");
}

} // namespace
