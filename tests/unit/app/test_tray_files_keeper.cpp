// The running tray keeping tray.lock and tray.socket when its user directory, or either file, is
// removed or replaced, over real files with a real listener.

#include "app/single_instance.hpp"
#include "app/tray_files.hpp"
#include "app/tray_files_keeper.hpp"
#include "app/tray_request.hpp"
#include "app/window_handover.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "window_request_seen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::Seen;
using testing_support::TempDir;

// A running tray over a user directory in a temporary folder: its lock, its listener, what it logged
// and whether it quit.
class RunningTray {
public:
  RunningTray(const fs::path& user_dir, app::TrayFilesTimings timings) {
    app::LockOutcome lock = app::take_tray_lock(user_dir, app::Restarted::No);
    EXPECT_EQ(lock.kind, app::LockOutcome::Kind::Held);
    if (!lock.lock) {
      return;
    }
    app::TrayFilesHooks hooks;
    hooks.listen = [this, socket = user_dir / app::k_window_request_socket] {
      auto listener = app::WindowRequestListener::start(socket, requests.hooks(), ::geteuid());
      EXPECT_TRUE(listener) << listener.error();
      return listener ? std::move(*listener) : nullptr;
    };
    hooks.quit = [this] { quit = true; };
    hooks.log = [this](const std::string& message) { requests.hooks().log(message); };
    keeper =
        std::make_unique<app::TrayFilesKeeper>(user_dir, std::move(*lock.lock), std::move(hooks), timings);
  }
  bool logged(const std::string& line) const {
    const auto log = requests.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  Seen requests;
  std::atomic<bool> quit = false;
  std::unique_ptr<app::TrayFilesKeeper> keeper;
};

constexpr app::TrayFilesTimings k_quick{50ms, 100ms};
constexpr const char* k_lock_again = "tray.lock was removed or replaced: this tray holds a new one";
constexpr const char* k_listen_again =
    "tray.socket was removed or replaced: listening for window requests there again";

unsigned mode_of(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(TrayFilesKeeper, TakesTheLockAgainAndListensAgainSoThatOneTrayRuns) {
  struct Case {
    const char* what;
    void (*change)(const fs::path& user_dir);
    std::vector<std::string> logged;
  };
  const std::vector<Case> cases = {
      {"the user directory removed and made again",
       [](const fs::path& dir) {
         fs::remove_all(dir);
         fs::create_directories(dir);
       },
       {k_lock_again, k_listen_again}},
      {"the user directory removed",
       [](const fs::path& dir) { fs::remove_all(dir); },
       {k_lock_again, k_listen_again}},
      {"tray.lock removed", [](const fs::path& dir) { fs::remove(dir / "tray.lock"); }, {k_lock_again}},
      {"tray.lock replaced",
       [](const fs::path& dir) {
         testing_support::write_text(dir / "tray.lock.new", "");
         fs::permissions(dir / "tray.lock.new", fs::perms::owner_read | fs::perms::owner_write);
         fs::rename(dir / "tray.lock.new", dir / "tray.lock");
       },
       {k_lock_again}},
      {"tray.socket removed", [](const fs::path& dir) { fs::remove(dir / "tray.socket"); }, {k_listen_again}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const fs::path dir = temp / "user";
    RunningTray tray(dir, k_quick);
    ASSERT_TRUE(tray.keeper);
    // Most often after the watch is in place, as for a tray that has run a while; a change before it
    // is found by its first look all the same.
    std::this_thread::sleep_for(100ms);
    c.change(dir);
    EXPECT_TRUE(eventually([&] { return tray.requests.log().size() >= c.logged.size(); }));
    // A launch now finds the tray's lock held and hands its request to it.
    EXPECT_EQ(app::take_tray_lock(dir, app::Restarted::No).kind, app::LockOutcome::Kind::AnotherRunning);
    const auto handed = app::hand_over_window_request(dir / "tray.socket", protocol::Tab::Recent);
    EXPECT_TRUE(handed) << handed.error();
    EXPECT_EQ(tray.requests.tabs(), std::vector<std::string>{"recent"});
    auto expected = c.logged;
    expected.push_back("another velto-tray asked for the window at recent");
    EXPECT_EQ(tray.requests.log(), expected);
    EXPECT_FALSE(tray.quit);
    EXPECT_EQ(mode_of(dir / "tray.lock"), 0600U);
  }
}

// Two trays after the folder was made again is one too many: the one that finds the fresh lock
// taken leaves, and leaves the other's socket where it is.
TEST(TrayFilesKeeper, QuitsWhenAnotherTrayTookTheFreshLockFirst) {
  TempDir temp;
  const fs::path dir = temp / "user";
  RunningTray tray(dir, k_quick);
  ASSERT_TRUE(tray.keeper);
  // The other tray in a folder of its own, swapped in at once: there is no moment without a folder
  // in which this tray could make one and come first.
  const fs::path other_dir = temp / "other";
  const app::LockOutcome other_lock = app::take_tray_lock(other_dir, app::Restarted::No);
  ASSERT_EQ(other_lock.kind, app::LockOutcome::Kind::Held);
  Seen other;
  const auto other_listener =
      app::WindowRequestListener::start(other_dir / "tray.socket", other.hooks(), ::geteuid());
  ASSERT_TRUE(other_listener);
  ASSERT_EQ(::renameat2(AT_FDCWD, other_dir.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE), 0);

  EXPECT_TRUE(eventually([&] { return tray.quit.load(); }));
  EXPECT_EQ(tray.requests.log(),
            std::vector<std::string>{"another velto-tray took tray.lock after it was removed: quitting"});
  tray.keeper.reset();
  const auto handed = app::hand_over_window_request(dir / "tray.socket", protocol::Tab::Settings);
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(other.tabs(), std::vector<std::string>{"settings"});
  EXPECT_TRUE(tray.requests.tabs().empty());
}

} // namespace
