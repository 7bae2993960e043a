#include "settings/settings.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using settings::Clock;
using testing_support::data_file;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

// Each test owns a user directory; the settings state is loaded afresh from it.
class SettingsFile : public ::testing::Test {
protected:
  TempDir m_dir;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", (m_dir / "user").string()};
  fs::path m_file = m_dir / "user" / "tray.json";

  void load_data(const char* name) {
    write_text(m_file, data_file(name));
    settings::load_settings();
  }
};

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndStillNamesItsPath) {
  settings::load_settings();
  EXPECT_EQ(settings::current_clock(), Clock::H24);
  EXPECT_FALSE(settings::settings_error().has_value());
  ASSERT_TRUE(settings::settings_path().has_value());
  EXPECT_EQ(*settings::settings_path(), m_file);
  EXPECT_TRUE(settings::current_settings().other.empty());
}

TEST_F(SettingsFile, FilesThatReadAndFilesThatDoNot) {
  const std::string prefix = "cannot read " + m_file.string() + ": ";
  struct Case {
    const char* data;
    Clock clock;
    const char* error; // nullptr: reads; "": any reader text after the prefix
  };
  const Case cases[] = {
      {"settings/empty_object.json", Clock::H24, nullptr},
      {"settings/twelve_and_kept.json", Clock::H12, nullptr},
      {"settings/unknown_clock.json", Clock::H24,
       "invalid value for field `clock`: expected \"24h\" or \"12h\""},
      {"settings/clock_not_text.json", Clock::H24, "invalid type for field `clock`: expected a string"},
      {"settings/repeated_clock.json", Clock::H24, "duplicate field `clock`"},
      {"settings/list.json", Clock::H24, "invalid type: expected the tray's settings as a JSON object"},
      {"settings/not_json.txt", Clock::H24, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // Start from the other clock, so a load that keeps the old state shows.
    ASSERT_TRUE(settings::set_clock(c.clock == Clock::H24 ? Clock::H12 : Clock::H24).has_value());
    const std::string bytes = data_file(c.data);
    load_data(c.data);
    EXPECT_EQ(settings::current_clock(), c.clock);
    const auto error = settings::settings_error();
    if (c.error == nullptr) {
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      ASSERT_TRUE(error.has_value());
      ASSERT_EQ(error->substr(0, prefix.size()), prefix);
      if (*c.error != '\0') {
        EXPECT_EQ(error->substr(prefix.size()), c.error);
      } else {
        EXPECT_GT(error->size(), prefix.size());
      }
      EXPECT_TRUE(settings::current_settings().other.empty());
    }
    // A load never writes the file.
    EXPECT_EQ(read_text(m_file), bytes);
  }
}

TEST_F(SettingsFile, SetClockKeepsOtherMembersAfterTheClockInByteOrder) {
  load_data("settings/twelve_and_kept.json");
  ASSERT_EQ(settings::current_clock(), Clock::H12);
  ASSERT_TRUE(settings::set_clock(Clock::H24).has_value());
  EXPECT_EQ(settings::current_clock(), Clock::H24);
  EXPECT_EQ(read_text(m_file), "{\n"
                               "  \"clock\": \"24h\",\n"
                               "  \"notify\": true,\n"
                               "  \"Beta\": null,\n"
                               "  \"alpha\": {\n"
                               "    \"nested\": true,\n"
                               "    \"list\": [],\n"
                               "    \"empty\": {}\n"
                               "  },\n"
                               "  \"count\": 18446744073709551615,\n"
                               "  \"zeta\": [\n"
                               "    1,\n"
                               "    {\n"
                               "      \"b\": 2,\n"
                               "      \"a\": 1\n"
                               "    },\n"
                               "    []\n"
                               "  ],\n"
                               "  \"\xC3\xA9t\xC3\xA9\": \"summer\"\n"
                               "}");
  // The rewritten file reads back the same.
  settings::load_settings();
  EXPECT_EQ(settings::current_clock(), Clock::H24);
  EXPECT_EQ(settings::current_settings().other.size(), 5U);
}

TEST_F(SettingsFile, TheNotifySwitchReadsWritesAndKeepsItsDefault) {
  struct Case {
    const char* text;
    bool notify;
    const char* error; // nullptr: reads
  };
  const Case cases[] = {
      {"{}", true, nullptr},
      {R"({"notify": false})", false, nullptr},
      {R"({"clock": "12h", "notify": true})", true, nullptr},
      {R"({"notify": "no"})", true, "invalid type for field `notify`: expected a boolean"},
      {R"({"notify": false, "notify": false})", true, "duplicate field `notify`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(settings::set_notify(!c.notify).has_value());
    write_text(m_file, c.text);
    settings::load_settings();
    EXPECT_EQ(settings::current_notify(), c.notify);
    if (c.error == nullptr) {
      EXPECT_FALSE(settings::settings_error().has_value());
    } else {
      EXPECT_EQ(settings::settings_error(), "cannot read " + m_file.string() + ": " + c.error);
    }
  }
  // Switched off, it is written after the clock and the other members are kept.
  write_text(m_file, R"({"zeta": 1, "clock": "12h"})");
  settings::load_settings();
  ASSERT_TRUE(settings::set_notify(false).has_value());
  EXPECT_EQ(read_text(m_file), "{\n  \"clock\": \"12h\",\n  \"notify\": false,\n  \"zeta\": 1\n}");
  ASSERT_TRUE(settings::set_clock(Clock::H24).has_value());
  EXPECT_EQ(read_text(m_file), "{\n  \"clock\": \"24h\",\n  \"notify\": false,\n  \"zeta\": 1\n}");
  EXPECT_FALSE(settings::current_notify());
}

TEST_F(SettingsFile, SetClockAfterAnUnreadableFileWritesTheClockAloneAndClearsTheError) {
  for (const char* data : {"settings/unknown_clock.json", "settings/list.json", "settings/not_json.txt"}) {
    SCOPED_TRACE(data);
    load_data(data);
    ASSERT_TRUE(settings::settings_error().has_value());
    ASSERT_TRUE(settings::set_clock(Clock::H12).has_value());
    EXPECT_EQ(read_text(m_file), "{\n  \"clock\": \"12h\",\n  \"notify\": true\n}");
    EXPECT_FALSE(settings::settings_error().has_value());
    EXPECT_EQ(settings::current_clock(), Clock::H12);
  }
}

TEST_F(SettingsFile, SetClockMakesTheMissingFolder) {
  settings::load_settings();
  ASSERT_TRUE(settings::set_clock(Clock::H12).has_value());
  EXPECT_EQ(read_text(m_file), "{\n  \"clock\": \"12h\",\n  \"notify\": true\n}");
  EXPECT_EQ(settings::current_clock(), Clock::H12);
}

TEST_F(SettingsFile, AFileThatCannotBeReadGivesTheSystemError) {
  fs::create_directories(m_file);
  settings::load_settings();
  EXPECT_EQ(settings::current_clock(), Clock::H24);
  EXPECT_EQ(settings::settings_error(), "cannot read " + m_file.string() + ": Is a directory (os error 21)");
}

TEST_F(SettingsFile, FailedSetClockChangesNeitherFileNorState) {
  load_data("settings/twelve_and_kept.json");
  const auto kept = settings::current_settings().other;

  // The settings file's place is taken by a folder: the rename over it fails.
  fs::remove(m_file);
  fs::create_directories(m_file);
  auto failed = settings::set_clock(Clock::H24);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "cannot write " + m_file.string() + ": Is a directory (os error 21)");
  EXPECT_EQ(settings::current_clock(), Clock::H12);
  EXPECT_EQ(settings::current_settings().other, kept);
  EXPECT_TRUE(fs::is_empty(m_file));

  // The user directory's parent is a file: the folder cannot be made.
  write_text(m_dir / "plain", "x");
  {
    ScopedEnv blocked("VELTO_USER_DIR", (m_dir / "plain" / "user").string());
    failed = settings::set_clock(Clock::H24);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(),
              "cannot make " + (m_dir / "plain" / "user").string() + ": Not a directory (os error 20)");
  }

  {
    ScopedEnv no_dir("VELTO_USER_DIR", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(settings::settings_path().has_value());
    failed = settings::set_clock(Clock::H24);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "no home directory to keep the settings in");
    settings::load_settings();
    EXPECT_EQ(settings::current_clock(), Clock::H24);
    EXPECT_FALSE(settings::settings_error().has_value());
  }
}

TEST(SettingsText, ClockNames) {
  EXPECT_EQ(settings::clock_name(Clock::H24), "24h");
  EXPECT_EQ(settings::clock_name(Clock::H12), "12h");
  EXPECT_EQ(settings::parse_clock_name("12h"), Clock::H12);
  EXPECT_EQ(settings::parse_clock_name("24h"), Clock::H24);
  EXPECT_FALSE(settings::parse_clock_name("24H").has_value());
  EXPECT_FALSE(settings::parse_clock_name("").has_value());
}

} // namespace
