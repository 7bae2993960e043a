// The demo daemon's own logic: its options, how it lists its root, what its watcher reports and
// how its state turns changes into recent activity.

#include "demo_daemon/options.hpp"
#include "demo_daemon/root_listing.hpp"
#include "demo_daemon/state.hpp"
#include "demo_daemon/watcher.hpp"
#include "registry/registry.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Change;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

demo::Options options_of(const std::vector<std::string>& arguments) {
  auto command = demo::parse_options(arguments);
  EXPECT_TRUE(command.has_value()) << command.error();
  return std::get<demo::Options>(*command);
}

TEST(DemoOptions, ValuesAsGiven) {
  const auto options = options_of({"/r",
                                   "--state",
                                   "partial",
                                   "--detail",
                                   "2 wait",
                                   "--skip",
                                   "a: named pipes are not synced",
                                   "--skip=b: file keeps changing",
                                   "--not-applied",
                                   "x/y: name too long",
                                   "--not-applied-count",
                                   "4",
                                   "--waiting",
                                   "90:the server asked to wait",
                                   "--answer-slowly",
                                   "0.25",
                                   "--round-seconds",
                                   "0.2",
                                   "--max-watches",
                                   "3",
                                   "--user-dir",
                                   "/u",
                                   "--device-name",
                                   "desk",
                                   "--server",
                                   "https://s"});
  EXPECT_EQ(options.folder, "/r");
  EXPECT_EQ(options.state, "partial");
  EXPECT_EQ(options.detail, "2 wait");
  EXPECT_EQ(options.skips,
            (std::vector<std::string>{"a: named pipes are not synced", "b: file keeps changing"}));
  ASSERT_EQ(options.not_applied.size(), 1u);
  EXPECT_EQ(options.not_applied[0].path, "x/y");
  EXPECT_EQ(options.not_applied[0].text, "name too long");
  EXPECT_EQ(options.not_applied_count, 4u);
  ASSERT_TRUE(options.waiting.has_value());
  EXPECT_EQ(options.waiting->after, 90s);
  EXPECT_EQ(options.waiting->why, "the server asked to wait");
  EXPECT_EQ(options.answer_delay, 250ms);
  EXPECT_EQ(options.round_duration, 200ms);
  EXPECT_EQ(options.max_watches, 3u);
  EXPECT_EQ(options.user_dir, fs::path("/u"));
  EXPECT_EQ(options.device_name, "desk");
  EXPECT_EQ(options.server, "https://s");
  EXPECT_TRUE(std::holds_alternative<demo::ShowHelp>(*demo::parse_options({"/r", "--help"})));
}

TEST(DemoOptions, MistakesAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  for (const auto& test : std::vector<Case>{
           {{}, "which FOLDER should it serve?"},
           {{"/a", "/b"}, "one FOLDER only, not also \"/b\""},
           {{"/a", "--state", "busy"}, "--state takes error, partial or paused, not \"busy\""},
           {{"/a", "--waiting", "soon:x"}, "--waiting takes \"SECONDS:WHY\", not \"soon:x\""},
           {{"/a", "--not-applied", "no reason"}, "--not-applied takes \"path: reason\", not \"no reason\""},
           {{"/a", "--answer-slowly", "-1"}, "--answer-slowly takes a number of seconds, not \"-1\""},
           {{"/a", "--not-applied-count", "2x"}, "--not-applied-count takes a whole number, not \"2x\""},
           {{"/a", "--detail"}, "--detail needs a value"},
           {{"/a", "--colour", "red"}, "unknown option --colour"},
       }) {
    const auto command = demo::parse_options(test.arguments);
    ASSERT_FALSE(command.has_value());
    EXPECT_EQ(command.error(), test.error);
  }
}

TEST(DemoRootListing, TheIdFileIsMadeOnceAndKept) {
  TempDir dir;
  const auto made = demo::ensure_root_id(dir.path());
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->size(), 16u);
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(demo::ensure_root_id(dir.path()).value(), *made);
  EXPECT_NE(demo::random_root_id(), *made);

  write_text(dir / ".velto" / "root-id", " \n");
  const auto empty = demo::ensure_root_id(dir.path());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), (dir / ".velto" / "root-id").string() + " holds no root id");
}

TEST(DemoRootListing, AddsOrUpdatesItsEntryAndLeavesTheRestAsFound) {
  TempDir dir;
  const fs::path file = dir / "roots.json";
  write_text(file,
             R"({"roots": [{"path": "/other", "root_id": "o1", "server": "s", "added": -5, "colour": "red"}],
 "version": 3})");
  registry::RootEntry entry{"/mine", "m1", "https://a", 100, util::Json::object()};
  ASSERT_TRUE(demo::list_root(file, entry).has_value());
  ASSERT_TRUE(demo::list_root(file, entry).has_value()); // listed once, not twice

  entry.server = "https://b";
  entry.path = "/moved";
  entry.added = 200;
  ASSERT_TRUE(demo::list_root(file, entry).has_value());
  const auto loaded = registry::load(file);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_EQ(loaded->roots.size(), 2u);
  EXPECT_EQ(loaded->roots[0].root_id, "o1");
  EXPECT_EQ(loaded->roots[0].added, -5);
  EXPECT_EQ(loaded->roots[0].unknown, (util::Json{{"colour", "red"}}));
  EXPECT_EQ(loaded->unknown, (util::Json{{"version", 3}}));
  EXPECT_EQ(loaded->roots[1].path, "/moved");
  EXPECT_EQ(loaded->roots[1].server, "https://b");
  EXPECT_EQ(loaded->roots[1].added, 100); // when it was first added
  EXPECT_TRUE(fs::exists(dir / "roots.lock"));

  write_text(file, "{\"roots\": [");
  const auto broken = demo::list_root(file, entry);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().rfind(file.string() + " does not read as a list of roots (", 0), 0u)
      << broken.error();
  EXPECT_EQ(read_text(file), "{\"roots\": [");
}

// Collects what the watcher reports until `enough` says so or two seconds pass.
std::vector<demo::WatchEvent>
watch_until(demo::Watcher& watcher, const std::function<bool(const std::vector<demo::WatchEvent>&)>& enough) {
  std::vector<demo::WatchEvent> seen;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!enough(seen) && std::chrono::steady_clock::now() < deadline) {
    for (auto& event : watcher.wait(50ms)) {
      seen.push_back(std::move(event));
    }
  }
  return seen;
}

std::function<bool(const std::vector<demo::WatchEvent>&)> has(demo::WatchEvent wanted) {
  return [wanted](const auto& seen) { return std::find(seen.begin(), seen.end(), wanted) != seen.end(); };
}

TEST(DemoWatcher, ReportsEachKindOfChangeOnce) {
  TempDir dir;
  write_text(dir / "old.txt", "old");
  write_text(dir / "keep" / "deep" / "k.txt", "k");
  auto started = demo::Watcher::start(dir.path());
  ASSERT_TRUE(started.has_value()) << started.error();
  auto& watcher = **started;
  EXPECT_EQ(watcher.counts(), (demo::WatchCounts{3, 0, false}));

  struct Step {
    std::function<void()> act;
    std::vector<demo::WatchEvent> expected;
  };
  const std::vector<Step> steps = {
      {[&] { write_text(dir / "new.txt", "new"); }, {{Change::Added, "new.txt", {}}}},
      {[&] { std::ofstream(dir / "old.txt", std::ios::app) << "more"; }, {{Change::Changed, "old.txt", {}}}},
      {[&] { ::chmod((dir / "old.txt").c_str(), 0600); }, {{Change::Metadata, "old.txt", {}}}},
      {[&] { fs::rename(dir / "new.txt", dir / "keep" / "deep" / "moved.txt"); },
       {{Change::Moved, "new.txt", "keep/deep/moved.txt"}}},
      {[&] { fs::rename(dir / "keep", dir / "kept"); }, {{Change::Moved, "keep", "kept"}}},
      // After the folder's move its contents are reported under the new name.
      {[&] { fs::remove(dir / "kept" / "deep" / "k.txt"); }, {{Change::Removed, "kept/deep/k.txt", {}}}},
      {[&] {
         fs::create_directories(dir / "a" / "b");
         write_text(dir / "a" / "b" / "c.txt", "c");
       },
       {{Change::Added, "a", {}}, {Change::Added, "a/b", {}}, {Change::Added, "a/b/c.txt", {}}}},
      {[&] { write_text(dir / "a" / "c (conflict from phone 2025-01-02).txt", "x"); },
       {{Change::Conflict, "a/c (conflict from phone 2025-01-02).txt", {}}}},
      {[&] {
         fs::rename(dir / "old.txt", dir.path().parent_path() / (dir.path().filename().string() + "-out"));
       },
       {{Change::Removed, "old.txt", {}}}},
  };
  for (std::size_t index = 0; index < steps.size(); ++index) {
    steps[index].act();
    const auto& expected = steps[index].expected;
    const auto seen = watch_until(watcher, has(expected.back()));
    // Settle: anything reported late would show up here.
    auto late = watcher.wait(100ms);
    std::vector<demo::WatchEvent> all = seen;
    all.insert(all.end(), late.begin(), late.end());
    EXPECT_EQ(all, expected) << "step " << index;
  }
  fs::remove(dir.path().parent_path() / (dir.path().filename().string() + "-out"));
  EXPECT_EQ(watcher.counts(), (demo::WatchCounts{5, 0, false})); // root, kept, kept/deep, a, a/b
}

TEST(DemoWatcher, ItsOwnFolderIsNotWatched) {
  TempDir dir;
  auto watcher = demo::Watcher::start(dir.path()).value();
  write_text(dir / ".velto" / "root-id", "x");
  write_text(dir / "seen.txt", "s");
  const auto seen = watch_until(*watcher, has({Change::Added, "seen.txt", {}}));
  EXPECT_EQ(seen, (std::vector<demo::WatchEvent>{{Change::Added, "seen.txt", {}}}));
}

TEST(DemoWatcher, FoldersBeyondTheLimitAreCountedUnwatched) {
  TempDir dir;
  for (const char* folder : {"a/a1", "b", "c"}) {
    fs::create_directories(dir / folder);
  }
  auto watcher = demo::Watcher::start(dir.path(), 2, 0ms).value();
  const auto counts = watcher->counts();
  EXPECT_EQ(counts.watched, 2u);
  EXPECT_EQ(counts.unwatched, 3u); // of the five folders, root included
  EXPECT_TRUE(counts.limit_reached);

  // Folders go, and what is left is watched once tried again.
  fs::remove_all(dir / "a");
  fs::remove_all(dir / "b");
  watch_until(*watcher, [&](const auto&) { return watcher->counts() == demo::WatchCounts{2, 0, false}; });
  EXPECT_EQ(watcher->counts(), (demo::WatchCounts{2, 0, false}));
  write_text(dir / "c" / "seen.txt", "x");
  EXPECT_EQ(watch_until(*watcher, has({Change::Added, "c/seen.txt", {}})).back(),
            (demo::WatchEvent{Change::Added, "c/seen.txt", {}}));
}

TEST(DemoState, ChangesBecomeRecentActivityOnceSentNewestFirstWithoutEchoes) {
  using protocol::Direction;
  demo::DaemonState state(demo::FixedReport{});
  state.record(
      {{Change::Added, "a.txt", {}}, {Change::Changed, "a.txt", {}}, {Change::Metadata, "a.txt", {}}}, 1000);
  state.record({{Change::Moved, "a.txt", "b.txt"}}, 1001);
  EXPECT_TRUE(state.status().recent.empty()); // nothing sent yet

  state.begin_sending();
  state.record({{Change::Changed, "c.txt", {}}}, 1005); // seen while a round is under way: the next sends it
  state.sent();
  EXPECT_EQ(state.status().recent,
            (std::vector<protocol::Activity>{{1001, Direction::Up, Change::Moved, "a.txt", "b.txt"},
                                             {1000, Direction::Up, Change::Added, "a.txt", {}}}));

  // What the server brought is recent at once.
  state.expect_down("back");
  state.record({{Change::Added, "back", {}}, {Change::Added, "back/x", {}}}, 1010);
  EXPECT_EQ(state.status().recent.front(),
            (protocol::Activity{1010, Direction::Down, Change::Added, "back/x", {}}));

  state.begin_sending();
  state.not_sent(); // cut short: c.txt still waits
  EXPECT_EQ(state.status().recent.size(), 4u);
  state.record({{Change::Changed, "c.txt", {}}}, 1006); // an echo of the change that waits
  state.record({{Change::Changed, "c.txt", {}}}, 1020); // later: news again
  state.begin_sending();
  state.sent();
  const std::vector<protocol::Activity> expected = {
      {1020, Direction::Up, Change::Changed, "c.txt", {}},
      {1010, Direction::Down, Change::Added, "back/x", {}},
      {1010, Direction::Down, Change::Added, "back", {}},
      {1005, Direction::Up, Change::Changed, "c.txt", {}},
      {1001, Direction::Up, Change::Moved, "a.txt", "b.txt"},
      {1000, Direction::Up, Change::Added, "a.txt", {}},
  };
  EXPECT_EQ(state.status().recent, expected);

  for (int index = 0; index < 150; ++index) {
    state.record({{Change::Added, "f" + std::to_string(index), {}}}, 2000 + index);
  }
  state.begin_sending();
  state.sent();
  const auto kept = state.status().recent;
  ASSERT_EQ(kept.size(), demo::k_recent_limit);
  EXPECT_EQ(kept.front().path, "f149");
  EXPECT_EQ(kept.back().path, "f50");
}

TEST(DemoState, PauseAndTheStatesItReports) {
  demo::FixedReport fixed;
  fixed.state = "error";
  fixed.detail = "disk full";
  demo::DaemonState state(fixed);
  auto status = state.status();
  EXPECT_EQ(status.state, "error");
  EXPECT_EQ(status.detail, "disk full");
  EXPECT_EQ(state.hold(), demo::Hold::None);

  state.pause(500);
  state.pause(600); // paused already: since when stays
  status = state.status();
  EXPECT_EQ(status.state, "paused");
  EXPECT_EQ(status.paused_since, 500);
  EXPECT_EQ(state.hold(), demo::Hold::PausedByPerson);

  state.resume();
  status = state.status();
  EXPECT_EQ(status.state, "error");
  EXPECT_FALSE(status.paused_since.has_value());

  demo::FixedReport plain;
  plain.skips = {"p: named pipes are not synced"};
  plain.not_applied = {{"x", "refused", 5}, {"y", "refused", 5}};
  plain.not_applied_count = 1;
  demo::DaemonState idle(plain);
  idle.set_scan_skips({"q: sockets are not synced"});
  status = idle.status();
  EXPECT_EQ(status.state, "idle");
  EXPECT_EQ(status.skips,
            (std::vector<std::string>{"p: named pipes are not synced", "q: sockets are not synced"}));
  EXPECT_EQ(status.not_applied_count, 2u); // never fewer than listed
}

TEST(DemoState, ARoundWaitsForChangesToSettleAndForPause) {
  demo::DaemonState state(demo::FixedReport{});
  EXPECT_TRUE(state.wait_for_round(0ms)); // the first round runs at start
  state.pause(1);
  state.sync_now();
  std::atomic<bool> started{false};
  std::thread rounds([&] { started = state.wait_for_round(0ms); });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(started); // held while paused
  state.resume();
  rounds.join();
  EXPECT_TRUE(started);

  std::thread stopped([&] { started = state.wait_for_round(0ms); });
  state.stop();
  stopped.join();
  EXPECT_FALSE(started);
}

TEST(DemoState, AChangeWhilePausedWaitsWithoutUsingTheProcessor) {
  demo::DaemonState state(demo::FixedReport{});
  EXPECT_TRUE(state.wait_for_round(0ms));
  state.pause(1);
  state.record({{Change::Changed, "a.txt", {}}}, 1000); // settled at once: its round is held, not due
  std::atomic<bool> started{false};
  double cpu_ms = 0;
  std::thread rounds([&] {
    started = state.wait_for_round(0ms);
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    cpu_ms = static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
  });
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(started);
  state.resume();
  rounds.join();
  EXPECT_TRUE(started);
  // A thread that looked again without end used the whole wait; one that waited used next to nothing.
  EXPECT_LT(cpu_ms, 100.0);
}

} // namespace
