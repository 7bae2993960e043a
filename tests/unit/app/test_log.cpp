// The tray's log: the two line forms, the rotation at 1 MiB, and the log without a file.

#include "app/log.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

TEST(Log, WritesTheTerminalLineAndADatedLineInANewUserDirectory) {
  TempDir temp;
  const fs::path dir = temp / "not/yet/there";
  ScopedEnv user_dir("VELTO_USER_DIR", dir.string());
  const mode_t old_mask = ::umask(0);

  testing::internal::CaptureStderr();
  app::log("first: with \xc3\xa9");
  // A root id from a file, as a daemon wrote it: it must not forge a line of its own.
  app::log("second\n2026-01-01 00:00:00 forged\u202E");
  const std::string terminal = testing::internal::GetCapturedStderr();
  ::umask(old_mask);

  EXPECT_EQ(terminal,
            "velto-tray: first: with \xc3\xa9\nvelto-tray: second\\n2026-01-01 00:00:00 forged\\u202e\n");
  const std::string file = read_text(dir / "tray.log");
  EXPECT_TRUE(
      std::regex_match(file, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d first: with \xc3\xa9\n"
                                        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d second"
                                        "\\\\n2026-01-01 00:00:00 forged\\\\u202e\n")))
      << file;
  // The log names folders and files: its owner's alone, whatever the umask.
  EXPECT_EQ(fs::status(dir / "tray.log").permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, static_cast<fs::perms>(0700));
  // One an earlier version left readable by others becomes private at the next line.
  fs::permissions(dir / "tray.log", static_cast<fs::perms>(0644));
  testing::internal::CaptureStderr();
  app::log("third");
  static_cast<void>(testing::internal::GetCapturedStderr());
  EXPECT_EQ(fs::status(dir / "tray.log").permissions() & fs::perms::all, static_cast<fs::perms>(0600));
}

TEST(Log, MovesTheFileAsideOnlyWhenLargerThanOneMebibyte) {
  struct Case {
    std::uintmax_t size;
    bool moved;
  };
  for (const Case& c : {Case{1'048'576, false}, Case{1'048'577, true}}) {
    SCOPED_TRACE(c.size);
    TempDir temp;
    ScopedEnv user_dir("VELTO_USER_DIR", temp.path().string());
    const std::string old_content(c.size, 'x');
    write_text(temp / "tray.log", old_content);
    write_text(temp / "tray.log.old", "an older rotation\n");

    testing::internal::CaptureStderr();
    app::log("next");
    testing::internal::GetCapturedStderr();

    const std::string log = read_text(temp / "tray.log");
    if (c.moved) {
      EXPECT_EQ(fs::file_size(temp / "tray.log.old"), c.size);
      EXPECT_TRUE(std::regex_match(log, std::regex("[-0-9]{10} [:0-9]{8} next\n"))) << log;
    } else {
      EXPECT_EQ(read_text(temp / "tray.log.old"), "an older rotation\n");
      EXPECT_EQ(log.size(), c.size + std::string("2024-03-05 14:07:09 next\n").size());
    }
  }
}

TEST(Log, GoesToStandardErrorAloneWhenNoFileCanBeWritten) {
  TempDir temp;
  write_text(temp / "a-file", "");
  // No user directory at all, and one that cannot be made (a file stands where a folder should be).
  for (const auto& dir : {std::optional<std::string>(), std::optional((temp / "a-file/below").string())}) {
    ScopedEnv user_dir("VELTO_USER_DIR", dir);
    ScopedEnv home("HOME", std::nullopt);
    testing::internal::CaptureStderr();
    app::log("only here");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velto-tray: only here\n");
  }
  EXPECT_EQ(read_text(temp / "a-file"), "");
}

} // namespace
