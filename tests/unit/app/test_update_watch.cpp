// Watching the updater's files: every change tells the tray at once, and where the user directory
// cannot be watched yet the files count as changed on a timer.

#include "app/update_watch.hpp"
#include "support/temp_dir.hpp"
#include "update/policy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

// Counts the calls of the watch's callback, from its thread.
class Calls {
public:
  std::function<void()> counter() {
    return [this] {
      const std::lock_guard lock(m_mutex);
      ++m_count;
      m_changed.notify_all();
    };
  }
  // Whether the count reached `count` within a generous limit for a loaded machine.
  bool reach(int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 30s, [&] { return m_count >= count; });
  }
  int count() {
    const std::lock_guard lock(m_mutex);
    return m_count;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

TEST(UpdateWatch, TellsOfEachChangeToTheUpdatersStateAndTheUpdateSettings) {
  TempDir dir;
  const ScopedEnv user_dir("VELTO_USER_DIR", dir.path().string());
  Calls calls;
  // Never on a timer here (an hour): only a change can wake it after the first look.
  const auto watch = app::watch_update_files(calls.counter(), 1h);
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(calls.reach(1)) << "the first look, once the watch is in place";

  // The updater replaces its state by rename.
  write_text(dir / "roots.json", "{}");
  write_text(dir / "update-state.json.new", "{}");
  fs::rename(dir / "update-state.json.new", dir / "update-state.json");
  ASSERT_TRUE(calls.reach(2)) << "the updater's state renamed into place";

  const int before = calls.count();
  ASSERT_TRUE(update::set_policy(protocol::Policy::Notify));
  EXPECT_TRUE(calls.reach(before + 1)) << "the update settings written";
}

TEST(UpdateWatch, AUserDirectoryThatIsNotThereYetIsLookedAtOnATimer) {
  TempDir dir;
  const ScopedEnv user_dir("VELTO_USER_DIR", (dir / "later").string());
  Calls calls;
  const auto watch = app::watch_update_files(calls.counter(), 20ms);
  ASSERT_NE(watch, nullptr);
  EXPECT_TRUE(calls.reach(3)) << "each tick counts as a change";
}

TEST(UpdateWatch, NoUserDirectoryNoWatch) {
  const ScopedEnv user_dir("VELTO_USER_DIR", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(app::watch_update_files([] {}, 1h), nullptr);
}

} // namespace
