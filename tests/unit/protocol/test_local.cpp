#include "protocol/local.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::ScopedEnv;

TEST(UserDir, EnvironmentDecides) {
  struct Case {
    std::optional<std::string> user_dir_env;
    std::optional<std::string> data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  // Homes that do not exist here: the earlier folder is never found in them.
  const Case cases[] = {
      {"/data/velto", "/xdg", "/nowhere/ann", "/data/velto"},
      {"", std::nullopt, "/nowhere/ann", "/nowhere/ann/.local/share/velto"},
      {std::nullopt, std::nullopt, "/nowhere/ann", "/nowhere/ann/.local/share/velto"},
      {std::nullopt, "/xdg/data", "/nowhere/ann", "/xdg/data/velto"},
      {std::nullopt, "/xdg/data", std::nullopt, "/xdg/data/velto"},
      // A relative or empty XDG_DATA_HOME is ignored.
      {std::nullopt, "relative/data", "/nowhere/ann", "/nowhere/ann/.local/share/velto"},
      {std::nullopt, "", "/nowhere/ann", "/nowhere/ann/.local/share/velto"},
      {std::nullopt, "relative/data", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv dir("VELTO_USER_DIR", c.user_dir_env);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    const auto found = protocol::user_dir();
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.expected.value_or("none");
    if (found) {
      EXPECT_EQ(found->string(), *c.expected);
    }
    EXPECT_EQ(protocol::control_address("abc").has_value(), c.expected.has_value());
  }
}

// The earlier folder keeps being used while the new one does not exist, so daemons that still listen
// there are found; once the new one exists it wins. Each case has a home of its own, as the answer is
// kept for the same variables.
TEST(UserDir, TheEarlierFolderIsUsedOnlyWhileTheNewOneIsMissing) {
  namespace fs = std::filesystem;
  struct Case {
    bool earlier_exists;
    bool new_exists;
    bool data_home_set;
    protocol::UserDirSource expected;
  };
  const Case cases[] = {
      {true, false, false, protocol::UserDirSource::Earlier},
      {true, false, true, protocol::UserDirSource::Earlier},
      {true, true, false, protocol::UserDirSource::DataHome},
      {true, true, true, protocol::UserDirSource::DataHome},
      {false, false, false, protocol::UserDirSource::DataHome},
  };
  for (const auto& c : cases) {
    testing_support::TempDir home;
    const fs::path earlier = home / "Library/Application Support/Velto";
    const fs::path data = c.data_home_set ? home / "data" : home / ".local/share";
    if (c.earlier_exists) {
      fs::create_directories(earlier);
    }
    if (c.new_exists) {
      fs::create_directories(data / "velto");
    }
    ScopedEnv dir("VELTO_USER_DIR", std::nullopt);
    ScopedEnv data_home("XDG_DATA_HOME",
                        c.data_home_set ? std::optional<std::string>(data.string()) : std::nullopt);
    ScopedEnv home_env("HOME", home.path().string());
    const auto found = protocol::locate_user_dir();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->source, c.expected);
    EXPECT_EQ(found->path, c.expected == protocol::UserDirSource::Earlier ? earlier : data / "velto");
    EXPECT_EQ(found->usual, data / "velto");
    // Made later, the new folder does not move this process away from where it started.
    fs::create_directories(data / "velto");
    EXPECT_EQ(protocol::locate_user_dir()->path, found->path);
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
