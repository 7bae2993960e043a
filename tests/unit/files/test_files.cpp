// The program's own files: read within a bound, replaced whole, locked between processes.

#include "files/file_lock.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using files::FileLock;
using testing_support::names_in;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// What a try at a lock came to, in words: "locked", "busy" or the failure's text.
std::string said(const util::Result<FileLock::Outcome>& outcome) {
  if (!outcome) {
    return outcome.error();
  }
  return *outcome == FileLock::Outcome::Locked ? "locked" : "busy";
}

TEST(ReadFile, TakesRegularFilesUpToItsLimit) {
  TempDir dir;
  write_text(dir / "ten", std::string(10, 'x'));
  EXPECT_EQ(files::read_file(dir / "ten", 10)->size(), 10U);
  EXPECT_EQ(files::read_file(dir / "ten", 9).error(), "larger than 9 bytes");
  EXPECT_EQ(files::read_file(dir.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(files::read_file(dir / "absent").error(), "No such file or directory (os error 2)");
}

TEST(WriteAtomic, DeadWritersTemporariesGoOnlyWhenTheyMatchTheWritersNames) {
  TempDir dir;
  for (const char* name : {"roots.json.123.new", "roots.json.9.new", "roots.json.x.new", "roots.json.new",
                           "other.json.5.new", "roots.json"}) {
    write_text(dir / name, "{}");
  }
  files::remove_dead_temporaries(dir / "roots.json");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"other.json.5.new", "roots.json",
                                                            "roots.json.new", "roots.json.x.new"}));
}

TEST(WriteAtomic, ReplacesWholeWithPrivatePermissionsAndLeavesNothingOnFailure) {
  TempDir dir;
  const fs::path target = dir / "tray.json";
  write_text(target, "old content that is longer than the new");
  ASSERT_TRUE(files::write_atomic(target, "new").has_value());
  EXPECT_EQ(read_text(target), "new");
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"tray.json"});

  // A folder in the way of the rename: the temporary is created, the rename fails, it is removed.
  fs::create_directories(dir / "taken/inside");
  const auto failed = files::write_atomic(dir / "taken", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken", "tray.json"}));

  const auto no_folder = files::write_atomic(dir / "absent/file", "x");
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");

  // A mode asked for replaces the private one; the umask still takes its bits away.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  ASSERT_TRUE(files::write_atomic(target, "shared", 0644).has_value());
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644U & ~umask);
}

TEST(WriteAtomic, ClearsTheTemporariesOfKilledWritersAndKeepsThoseOfLiveOnes) {
  TempDir dir;
  const pid_t gone = ::fork();
  if (gone == 0) {
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = "update-settings.json." + std::to_string(gone) + ".new";
  const std::string live = "update-settings.json." + std::to_string(::getppid()) + ".new";
  for (const auto& name :
       {dead, live, std::string("update-settings.json.x.new"), std::string("other.json.1.new")}) {
    write_text(dir / name, "{");
  }
  ASSERT_TRUE(files::write_atomic(dir / "update-settings.json", "{}").has_value());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"other.json.1.new", "update-settings.json", live,
                                                            "update-settings.json.x.new"}));
}

// One holder at a time, across descriptors of the same file; asking whether anyone holds a lock
// creates no lock file.
TEST(FileLock, OneHolderAtATimeAndAskingCreatesNothing) {
  TempDir dir;
  const fs::path path = dir / "roots.lock";
  EXPECT_EQ(FileLock::open_existing(path).error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(path));

  auto first = FileLock::open(path);
  ASSERT_TRUE(first.has_value()) << first.error();
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(said(first->try_lock()), "locked");
  {
    auto second = FileLock::open_existing(path);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(said(second->try_lock()), "busy");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(said(second->lock_within(50ms, 10ms)), "busy");
    EXPECT_GE(std::chrono::steady_clock::now() - began, 50ms);
  }
  // The holder gone, the next one has it at once.
  {
    FileLock gone = std::move(*first);
  }
  auto third = FileLock::open(path);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(said(third->lock_within(10s, 10ms)), "locked");
  EXPECT_EQ(FileLock::open(dir / "absent/roots.lock").error(), "No such file or directory (os error 2)");
}

} // namespace
