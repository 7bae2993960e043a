// The single-instance lock: taken, left to another tray, waited for after a restart, or done without.

#include "app/single_instance.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::LockOutcome;
using app::Restarted;
using testing_support::TempDir;
using testing_support::write_text;

constexpr const char* k_another = "another velto-tray of this user is running: leaving it be";
constexpr app::LockTimings k_short_wait{300ms, 10ms};

TEST(TrayLock, OneHolderAtATimeUntilItLetsGo) {
  TempDir temp;
  const fs::path dir = temp / "user/dir";
  {
    LockOutcome first = app::take_tray_lock(dir, Restarted::No);
    ASSERT_EQ(first.kind, LockOutcome::Kind::Held);
    EXPECT_TRUE(first.lock);
    EXPECT_EQ(first.message, "");
    EXPECT_TRUE(fs::exists(dir / "tray.lock"));

    const LockOutcome second = app::take_tray_lock(dir, Restarted::No);
    EXPECT_EQ(second.kind, LockOutcome::Kind::AnotherRunning);
    EXPECT_EQ(second.message, k_another);
  }
  EXPECT_EQ(app::take_tray_lock(dir, Restarted::No).kind, LockOutcome::Kind::Held);
}

TEST(TrayLock, ARestartedTrayWaitsForTheOldOne) {
  TempDir temp;
  {
    // The old tray never lets go: the new one gives up once the time is over.
    const LockOutcome old_tray = app::take_tray_lock(temp.path(), Restarted::No);
    const auto began = std::chrono::steady_clock::now();
    const LockOutcome next = app::take_tray_lock(temp.path(), Restarted::Yes, k_short_wait);
    EXPECT_GE(std::chrono::steady_clock::now() - began, k_short_wait.patience);
    EXPECT_EQ(next.kind, LockOutcome::Kind::AnotherRunning);
    EXPECT_EQ(next.message, k_another);
  }
  // The old tray ends while the new one waits.
  auto old_tray = std::make_unique<LockOutcome>(app::take_tray_lock(temp.path(), Restarted::No));
  std::thread old_ends([&] {
    std::this_thread::sleep_for(100ms);
    old_tray.reset();
  });
  const LockOutcome next = app::take_tray_lock(temp.path(), Restarted::Yes, {20s, 10ms});
  old_ends.join();
  EXPECT_EQ(next.kind, LockOutcome::Kind::Held);
}

TEST(TrayLock, GoesOnWithoutALockWhenItCannotHaveOne) {
  TempDir temp;
  write_text(temp / "a-file", "");
  fs::create_directories(temp / "lock-is-a-folder/tray.lock");
  struct Case {
    std::optional<fs::path> dir;
    std::string why;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "no home directory"},
      {temp / "a-file/dir",
       "cannot make " + (temp / "a-file/dir").string() + ": Not a directory (os error 20)"},
      {temp / "lock-is-a-folder", "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const LockOutcome outcome = app::take_tray_lock(c.dir, Restarted::Yes, k_short_wait);
    EXPECT_EQ(outcome.kind, LockOutcome::Kind::Unguarded);
    EXPECT_FALSE(outcome.lock);
    EXPECT_EQ(outcome.message, "cannot take the tray's lock, starting anyway: " + c.why);
  }
}

} // namespace
