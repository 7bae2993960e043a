// The program's identity: telling a replaced program file, and starting the program again.

#include "app/program_identity.hpp"
#include "app/program_watch.hpp"
#include "app/single_instance.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

app::ProgramIdentity identity_of(const fs::path& path, std::vector<std::string> arguments = {}) {
  app::ProgramIdentity identity;
  identity.path = path;
  if (auto fingerprint = platform::file_fingerprint(path)) {
    identity.fingerprint = *fingerprint;
  }
  identity.arguments = std::move(arguments);
  return identity;
}

TEST(ProgramReplaced, ComparesTimeInodeAndSizeAndTakesAMissingFileForNoReplacement) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"left alone", [](const fs::path&) {}, false},
      {"touched", [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + 1s); }, true},
      {"grown, same time",
       [](const fs::path& p) {
         const auto time = fs::last_write_time(p);
         write_text(p, "program, longer");
         fs::last_write_time(p, time);
       },
       true},
      {"renamed over, same time and size",
       [](const fs::path& p) {
         write_text(fs::path(p) += ".new", "program");
         fs::last_write_time(fs::path(p) += ".new", fs::last_write_time(p));
         fs::rename(fs::path(p) += ".new", p);
       },
       true},
      {"removed", [](const fs::path& p) { fs::remove(p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    write_text(temp / "program", "program");
    const auto identity = identity_of(temp / "program");
    ASSERT_TRUE(identity.fingerprint);
    c.change(temp / "program");
    EXPECT_EQ(app::program_replaced(identity), c.replaced);
  }
  // Nothing recorded: nothing to compare with.
  EXPECT_FALSE(app::program_replaced(app::ProgramIdentity{}));
}

TEST(ProgramWatch, TellsOfAReplacedProgramAsSoonAsItsFileChanges) {
  // Where the folder can be watched the file is never looked at on a timer (an hour here): only the
  // change itself can wake the watch.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const std::vector<Case> cases = {
      {"renamed into place, as a package upgrade does",
       [](const fs::path& p) {
         write_text(fs::path(p) += ".dpkg-new", "program, newer");
         fs::rename(fs::path(p) += ".dpkg-new", p);
       }},
      {"written over in place", [](const fs::path& p) { write_text(p, "program, newer"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    write_text(temp / "program", "program");
    write_text(temp / "neighbour", "other");
    std::promise<void> told;
    auto replaced = told.get_future();
    app::ProgramWatch watch(identity_of(temp / "program"), [&] { told.set_value(); }, 1h);
    // A change to another file of the folder is no replacement.
    write_text(temp / "neighbour", "other, changed");
    c.change(temp / "program");
    EXPECT_EQ(replaced.wait_for(30s), std::future_status::ready);
  }
}

TEST(ProgramWatch, EndsWhenStoppedWithNothingReplaced) {
  TempDir temp;
  write_text(temp / "program", "program");
  const struct {
    const char* what;
    app::ProgramIdentity identity;
  } cases[] = {{"watched", identity_of(temp / "program")}, {"no path", app::ProgramIdentity{}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool called = false;
    {
      app::ProgramWatch watch(c.identity, [&] { called = true; }, 1h);
    }
    EXPECT_FALSE(called);
  }
}

// Runs `body` in a child process and gives its exit status (-1 when it did not exit).
int in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool eventually_exists(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A program that writes what it was started with to $RESULT, and whether the two locks are free.
constexpr const char* k_stand_in = R"(#!/bin/sh
{
  for argument in "$@"; do printf '[%s]' "$argument"; done
  echo
  echo "restarted=$VELTO_TRAY_RESTARTED"
  for lock in "$TRAY_LOCK" "$OTHER_LOCK"; do
    if flock -w 5 "$lock" true; then echo "free"; else echo "held"; fi
  done
} > "$RESULT.part"
echo "on the same standard output"
mv "$RESULT.part" "$RESULT"
)";

TEST(CheckAtStart, RestartsOnlyAProcessOlderThanAFileDatedInThePast) {
  using app::StartCheck;
  constexpr std::int64_t now = 2'000'000'000'000'000'000;
  constexpr std::int64_t second = 1'000'000'000;
  const struct {
    std::optional<std::int64_t> started;
    std::optional<std::int64_t> modified;
    bool restarted;
    StartCheck check;
  } cases[] = {
      {now - 10 * second, now - 20 * second, false, StartCheck::Run},
      {now - 10 * second, now - 5 * second, false, StartCheck::Restart},
      // An update installed with the clock ahead: restarting would find the file newer again, for ever.
      {now - 10 * second, now + 5 * second, false, StartCheck::FileInFuture},
      {now - 10 * second, now - 5 * second, true, StartCheck::Run},
      {now - 10 * second, now + 5 * second, true, StartCheck::Run},
      {std::nullopt, now - 5 * second, false, StartCheck::Run},
      {now - 10 * second, std::nullopt, false, StartCheck::Run},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::check_at_start(c.started, c.modified, now, c.restarted), c.check)
        << (c.started ? *c.started - now : 0) << " " << (c.modified ? *c.modified - now : 0) << " "
        << c.restarted;
  }
}

TEST(Restart, StartsTheProgramWithTheSameArgumentsStreamsAndEnvironmentAndNoDescriptorOfOurs) {
  TempDir temp;
  write_text(temp / "stand-in", k_stand_in);
  fs::permissions(temp / "stand-in", fs::perms::owner_all);
  const auto identity = identity_of(temp / "stand-in", {"--open", "status", "two words"});

  const int status = in_child([&] {
    const int out = ::open((temp / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::setenv("RESULT", (temp / "result").c_str(), 1);
    ::setenv("TRAY_LOCK", (temp / "tray.lock").c_str(), 1);
    ::setenv("OTHER_LOCK", (temp / "other.lock").c_str(), 1);
    ::setenv("VELTO_TRAY_RESTARTED", "an old value", 1);
    ::unsetenv("XPC_SERVICE_NAME");
    // The tray's own lock, and a lock on a descriptor that would survive exec.
    auto lock = app::take_tray_lock(temp.path(), app::Restarted::No);
    const int other = ::open((temp / "other.lock").c_str(), O_WRONLY | O_CREAT, 0600);
    if (lock.kind != app::LockOutcome::Kind::Held || ::flock(other, LOCK_EX) != 0) {
      ::_exit(4);
    }
    static_cast<void>(app::restart(identity));
  });

  EXPECT_EQ(status, 0);
  ASSERT_TRUE(eventually_exists(temp / "result"));
  EXPECT_EQ(read_text(temp / "result"), "[--open][status][two words]\nrestarted=1\nfree\nfree\n");
  EXPECT_EQ(read_text(temp / "stdout"), "on the same standard output\n");
}

TEST(Restart, LeavesWithStatus75UnderLaunchd) {
  TempDir temp;
  const int status = in_child([&] {
    ::setenv("XPC_SERVICE_NAME", "com.velto.tray", 1);
    static_cast<void>(app::restart(identity_of(temp / "not-there")));
  });
  EXPECT_EQ(status, 75);
}

TEST(Restart, ReturnsWhyWhenTheProgramCannotBeStarted) {
  TempDir temp;
  testing_support::ScopedEnv not_launchd("XPC_SERVICE_NAME", std::nullopt);
  write_text(temp / "not-executable", "#!/bin/sh\n");
  EXPECT_EQ(app::restart(app::ProgramIdentity{}), "cannot tell where the tray is, to start it again");
  EXPECT_EQ(app::restart(identity_of(temp / "gone")),
            "cannot start " + (temp / "gone").string() + " again: No such file or directory (os error 2)");
  EXPECT_EQ(app::restart(identity_of(temp / "not-executable")),
            "cannot start " + (temp / "not-executable").string() + " again: Permission denied (os error 13)");
}

} // namespace
