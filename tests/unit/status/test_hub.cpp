#include "status/hub.hpp"

#include "files/write_atomic.hpp"
#include "protocol/codec.hpp"
#include "protocol/local.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using status::Hub;
using status::HubCopy;
using status::HubTimings;
using status::RootView;
using testing_support::FakeDaemon;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fake = testing_support;

// A status reply line; `pid` tells statuses apart, `recent` carries activity.
std::string status_line(std::uint32_t pid, std::vector<protocol::Activity> recent = {}) {
  protocol::DaemonStatus status;
  status.pid = pid;
  status.state = "idle";
  status.recent = std::move(recent);
  return protocol::write_reply(protocol::reply::Status{status});
}

protocol::Activity activity(protocol::Time time, protocol::Change change) {
  protocol::Activity entry;
  entry.time = time;
  entry.change = change;
  entry.path = "notes.txt";
  return entry;
}

std::string describe(const status::RootState& state) {
  return std::visit(
      [](const auto& variant) -> std::string {
        using Variant = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<Variant, status::Connecting>) {
          return "Connecting";
        } else if constexpr (std::is_same_v<Variant, status::Answered>) {
          return "Answered(pid " + std::to_string(variant.status.pid) + ")";
        } else {
          const char* name = std::is_same_v<Variant, status::NoDaemon>    ? "NoDaemon"
                             : std::is_same_v<Variant, status::Untrusted> ? "Untrusted"
                                                                          : "Unreachable";
          return std::string(name) + "(since " + std::to_string(variant.since) + ", \"" + variant.message +
                 "\")";
        }
      },
      state);
}

// The state without its `since`.
std::string summary(const status::RootState& state) {
  std::string full = describe(state);
  const auto since = full.find("(since ");
  if (since == std::string::npos) {
    return full;
  }
  const auto message = full.find(", \"", since);
  return full.substr(0, since) + ": " + full.substr(message + 3, full.size() - message - 5);
}

std::string describe(const HubCopy& copy) {
  std::ostringstream out;
  out << "generation " << copy.generation << ", registry error \"" << copy.registry_error.value_or("")
      << "\"";
  for (const auto& view : copy.roots) {
    out << "\n  " << view.entry.root_id << ": " << describe(view.state) << ", conflict_seen "
        << view.conflict_seen;
  }
  return out.str();
}

const RootView* find(const HubCopy& copy, const std::string& root_id) {
  const auto view = std::find_if(copy.roots.begin(), copy.roots.end(), [&](const RootView& candidate) {
    return candidate.entry.root_id == root_id;
  });
  return view == copy.roots.end() ? nullptr : &*view;
}

std::string state_of(const HubCopy& copy, const std::string& root_id) {
  const RootView* view = find(copy, root_id);
  return view == nullptr ? "absent" : describe(view->state);
}

std::vector<std::string> root_ids(const HubCopy& copy) {
  std::vector<std::string> ids;
  for (const auto& view : copy.roots) {
    ids.push_back(view.entry.root_id);
  }
  return ids;
}

// A clock that counts its readings, so that a kept `since` shows as an older count; it also notes
// when each reading happened.
class CountingClock {
public:
  protocol::Time read() {
    const std::lock_guard lock(m_mutex);
    m_readings.push_back(Steady::now());
    return static_cast<protocol::Time>(m_readings.size());
  }
  std::size_t count() const {
    const std::lock_guard lock(m_mutex);
    return m_readings.size();
  }
  // When reading n (counted from 1) was taken.
  Steady::time_point reading(std::size_t n) const {
    const std::lock_guard lock(m_mutex);
    return m_readings.at(n - 1);
  }

private:
  mutable std::mutex m_mutex;
  std::vector<Steady::time_point> m_readings;
};

class HubTest : public ::testing::Test {
protected:
  void make_hub(HubTimings timings) {
    m_hub = std::make_unique<Hub>(timings, [this] { return m_clock.read(); });
  }

  // Lists the roots in roots.json, replacing it whole as the daemons do.
  void write_registry(const std::vector<std::string>& ids) {
    std::string text = R"({"roots":[)";
    for (const auto& id : ids) {
      text += (&id == &ids.front() ? "" : ",");
      text += R"({"path":")" + (m_temp / id).string() + R"(","root_id":")" + id +
              R"(","server":"demo","added":1})";
    }
    write_file(text + "]}");
  }

  void write_file(const std::string& text) { ASSERT_TRUE(files::write_atomic(registry_path(), text)); }

  std::filesystem::path registry_path() const { return m_temp / "roots.json"; }

  // Waits until `holds` is true of a copy of the hub, re-checking on every change, and every 20 ms
  // for what changes without one (the clock's readings of a repeated failure).
  template <typename Predicate>
  ::testing::AssertionResult eventually(Predicate holds, std::chrono::milliseconds limit = 30s) {
    const auto deadline = Steady::now() + limit;
    for (;;) {
      const HubCopy copy = m_hub->copy();
      if (holds(copy)) {
        return ::testing::AssertionSuccess();
      }
      const auto now = Steady::now();
      if (now >= deadline) {
        return ::testing::AssertionFailure() << "the hub stayed at " << describe(copy);
      }
      m_hub->wait_for_change(
          copy.generation,
          std::min(20ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
  }

  ::testing::AssertionResult eventually_state(const std::string& root_id, const std::string& expected) {
    return eventually([&](const HubCopy& copy) { return state_of(copy, root_id) == expected; });
  }

  // True when nothing in the hub changes for `quiet`.
  bool stays_unchanged(std::chrono::milliseconds quiet) {
    const std::uint64_t generation = m_hub->copy().generation;
    return m_hub->wait_for_change(generation, quiet) == generation;
  }

  TempDir m_temp;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_temp.path().string()};
  CountingClock m_clock;
  // Last, so that its threads end before anything above goes.
  std::unique_ptr<Hub> m_hub;
};

TEST_F(HubTest, NoticeAndTabSequencesCountEveryRequestAndWakeWaiters) {
  make_hub({});
  const std::uint64_t start = m_hub->copy().generation;
  std::uint64_t woken_at = start;
  std::thread waiter([&] { woken_at = m_hub->wait_for_change(start, 30s); });
  m_hub->set_notice("Could not open the folder");
  waiter.join();
  EXPECT_NE(woken_at, start);

  m_hub->set_notice("Could not open the folder");
  m_hub->set_tab("conflicts");
  m_hub->set_tab("conflicts");
  const HubCopy copy = m_hub->copy();
  EXPECT_EQ(copy.notice.sequence, 2U);
  EXPECT_EQ(copy.notice.text, "Could not open the folder");
  EXPECT_EQ(copy.tab.sequence, 2U);
  EXPECT_EQ(copy.tab.name, "conflicts");
  EXPECT_EQ(copy.generation, start + 4);
  // Nothing changed since: a wait with the current generation runs to its limit.
  EXPECT_EQ(m_hub->wait_for_change(copy.generation, 1ms), copy.generation);
}

TEST_F(HubTest, EachWayASubscriptionEndsGivesItsState) {
  // No retry within the test, so every state stays as its first attempt left it.
  make_hub({.registry_interval = 50ms, .first_retry = 60s, .longest_retry = 60s});
  const std::string pushed = status_line(7);
  struct Case {
    std::string root_id;
    fake::FakeScript script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"closes-early",
       {fake::read_request(), fake::close_connection()},
       "Unreachable: the daemon closed without saying anything"},
      {"error-reply",
       {fake::read_request(), fake::write_line(R"({"reply":"error","text":"the root is gone"})")},
       "Unreachable: the root is gone"},
      {"garbage",
       {fake::read_request(), fake::write_line("{oops")},
       "Unreachable: the daemon said something this tray cannot read: "},
      {"stops",
       {fake::read_request(), fake::write_line(pushed), fake::close_connection()},
       "NoDaemon: the daemon stopped"},
      {"garbage-later",
       {fake::read_request(), fake::write_line(pushed), fake::write_line("[1]")},
       "NoDaemon: the daemon said something this tray cannot read: "},
      {"done-first",
       {fake::read_request(), fake::write_line(R"({"reply":"done"})"), fake::write_line(pushed),
        fake::hold_open()},
       "Answered(pid 7)"},
  };
  std::vector<std::unique_ptr<FakeDaemon>> daemons;
  std::vector<std::string> ids;
  for (const auto& item : cases) {
    daemons.push_back(std::make_unique<FakeDaemon>(item.root_id, std::vector<fake::FakeScript>{item.script}));
    ids.push_back(item.root_id);
  }
  write_registry(ids);
  m_hub->start();
  for (const auto& item : cases) {
    SCOPED_TRACE(item.root_id);
    EXPECT_TRUE(eventually([&](const HubCopy& copy) {
      const RootView* view = find(copy, item.root_id);
      return view != nullptr && summary(view->state).rfind(item.expected, 0) == 0;
    }));
  }
}

TEST_F(HubTest, RootWithoutDaemonKeepsItsSinceAcrossRepeatedFailures) {
  make_hub(
      {.registry_interval = 50ms, .first_retry = 5ms, .longest_retry = 20ms, .socket_safety_interval = 20ms});
  write_registry({"root-a"});
  m_hub->start();
  EXPECT_TRUE(eventually_state("root-a", R"(NoDaemon(since 1, "no daemon answers"))"));
  const std::uint64_t generation = m_hub->copy().generation;
  // Three more failed attempts, each reading the clock; the first failure's time stays, and the
  // repeats are no change: nobody waiting on the hub wakes for them.
  EXPECT_TRUE(eventually([&](const HubCopy&) { return m_clock.count() >= 4; }));
  EXPECT_EQ(state_of(m_hub->copy(), "root-a"), R"(NoDaemon(since 1, "no daemon answers"))");
  EXPECT_EQ(m_hub->copy().generation, generation);
}

TEST_F(HubTest, DaemonThatStopsAfterAnsweringIsRetriedAfterTheFirstDelay) {
  make_hub({.registry_interval = 50ms, .first_retry = 25ms, .longest_retry = 60s});
  write_registry({"root-a"});
  m_hub->start();
  // Failures at 0, 0.025, 0.075, 0.175 and 0.375 s: the delay has grown to 0.4 s.
  EXPECT_TRUE(eventually([&](const HubCopy&) { return m_clock.count() >= 5; }));
  auto daemon = std::make_unique<FakeDaemon>(
      "root-a", std::vector<fake::FakeScript>{
                    {fake::read_request(), fake::write_line(status_line(3)), fake::hold_open()}});
  EXPECT_TRUE(eventually_state("root-a", "Answered(pid 3)"));
  const std::size_t failures = m_clock.count();
  daemon.reset();

  // "the daemon stopped" takes a reading of its own; the first failed reconnection takes the next,
  // and its time stays for the repeats after it, because the note changed.
  const std::string reconnect_failed =
      R"(NoDaemon(since )" + std::to_string(failures + 2) + R"(, "no daemon answers"))";
  EXPECT_TRUE(eventually_state("root-a", reconnect_failed));
  EXPECT_TRUE(eventually([&](const HubCopy&) { return m_clock.count() >= failures + 3; }));
  EXPECT_EQ(state_of(m_hub->copy(), "root-a"), reconnect_failed);

  // The reconnection came after the first delay, not after the grown one (between the fourth and
  // fifth failures, both before the daemon's socket appeared, which wakes a retry at once).
  const auto after_stop = m_clock.reading(failures + 2) - m_clock.reading(failures + 1);
  const auto grown = m_clock.reading(5) - m_clock.reading(4);
  EXPECT_LT(after_stop, grown);
}

TEST_F(HubTest, StoppedDaemonsAreWaitedForThroughTheirSocketsNotTheClock) {
  // After the first retries (1, 2 and 4 ms here) a subscriber waits for its socket alone: trying
  // every 8 ms would take the clock dozens of times below. A daemon that starts then is reached
  // through its socket appearing, whether no file was there or a killed daemon left its socket.
  make_hub(
      {.registry_interval = 1h, .registry_safety_interval = 1h, .first_retry = 1ms, .longest_retry = 8ms});
  {
    // A socket file nobody listens at: made by bind, left behind by a daemon that was killed.
    const auto stale = m_temp / protocol::socket_file_name("root-b");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  write_registry({"root-a", "root-b", "root-c"});
  m_hub->start();
  for (const char* root : {"root-a", "root-b", "root-c"}) {
    EXPECT_TRUE(
        eventually([&](const HubCopy& copy) { return state_of(copy, root).starts_with("NoDaemon"); }));
  }
  std::this_thread::sleep_for(100ms);
  const std::size_t tries = m_clock.count();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(m_clock.count(), tries);

  const fake::FakeScript holding = {fake::read_request(), fake::write_line(status_line(1)),
                                    fake::hold_open()};
  const FakeDaemon daemon_a("root-a", {holding});
  const FakeDaemon daemon_b("root-b", {holding});
  EXPECT_TRUE(eventually_state("root-a", "Answered(pid 1)"));
  EXPECT_TRUE(eventually_state("root-b", "Answered(pid 1)"));

  // A root that leaves the registry goes while its subscriber waits, and a new root is tried.
  write_registry({"root-a", "root-d"});
  EXPECT_TRUE(
      eventually([&](const HubCopy& copy) { return state_of(copy, "root-d").starts_with("NoDaemon"); }));
  EXPECT_EQ(root_ids(m_hub->copy()), (std::vector<std::string>{"root-a", "root-d"}));
}

TEST_F(HubTest, ARegistryThatIsALinkFollowsItsTargetWrittenInPlace) {
  // Some people keep roots.json elsewhere and link to it: a change to the target shows at once, in
  // place or by a rename beside the target.
  make_hub(
      {.registry_interval = 1h, .registry_safety_interval = 1h, .first_retry = 60s, .longest_retry = 60s});
  const TempDir elsewhere;
  const auto target = elsewhere.path() / "roots.json";
  const auto listing = [this](const std::string& id) {
    return R"({"roots":[{"path":")" + (m_temp / id).string() + R"(","root_id":")" + id +
           R"(","server":"demo","added":1}]})";
  };
  ASSERT_TRUE(files::write_atomic(target, listing("root-a")));
  std::filesystem::create_symlink(target, registry_path());
  m_hub->start();
  EXPECT_TRUE(
      eventually([](const HubCopy& copy) { return root_ids(copy) == std::vector<std::string>{"root-a"}; }));

  {
    std::ofstream out(target, std::ios::trunc);
    out << listing("root-b");
  }
  EXPECT_TRUE(
      eventually([](const HubCopy& copy) { return root_ids(copy) == std::vector<std::string>{"root-b"}; }));
  ASSERT_TRUE(files::write_atomic(target, listing("root-c")));
  EXPECT_TRUE(
      eventually([](const HubCopy& copy) { return root_ids(copy) == std::vector<std::string>{"root-c"}; }));
  {
    std::ofstream out(target, std::ios::trunc);
    out << listing("root-d");
  }
  EXPECT_TRUE(
      eventually([](const HubCopy& copy) { return root_ids(copy) == std::vector<std::string>{"root-d"}; }));
}

TEST_F(HubTest, RootLeavingTheRegistryGoesAndItsSubscriberStoresNothingMore) {
  make_hub({.registry_interval = 20ms, .first_retry = 60s, .longest_retry = 60s});
  const fake::FakeScript holding = {fake::read_request(), fake::write_line(status_line(1)),
                                    fake::hold_open()};
  FakeDaemon daemon_a("root-a", {holding});
  FakeDaemon daemon_b("root-b", {holding});
  write_registry({"root-a", "root-b"});
  m_hub->start();
  ASSERT_TRUE(eventually([](const HubCopy& copy) {
    return state_of(copy, "root-a") == "Answered(pid 1)" && state_of(copy, "root-b") == "Answered(pid 1)";
  }));
  const status::KeepRunning flag_a = find(m_hub->copy(), "root-a")->keep_running;

  write_registry({"root-b"});
  EXPECT_TRUE(
      eventually([](const HubCopy& copy) { return root_ids(copy) == std::vector<std::string>{"root-b"}; }));
  EXPECT_FALSE(flag_a->load());

  // The old subscriber wakes for this status and ends without storing it.
  daemon_a.push(status_line(2));
  EXPECT_TRUE(stays_unchanged(200ms)) << describe(m_hub->copy());

  // Listed again, the root gets a fresh view and subscriber.
  write_registry({"root-b", "root-a"});
  EXPECT_TRUE(eventually([](const HubCopy& copy) {
    return root_ids(copy) == std::vector<std::string>{"root-b", "root-a"} &&
           state_of(copy, "root-a").rfind("Answered", 0) == 0;
  }));
  EXPECT_NE(find(m_hub->copy(), "root-a")->keep_running, flag_a);
}

TEST_F(HubTest, ChangedEntryIsReplacedButTheSamePathWrittenOtherwiseIsNoChange) {
  make_hub({.registry_interval = 20ms, .first_retry = 60s, .longest_retry = 60s});
  write_registry({"root-a"});
  m_hub->start();
  ASSERT_TRUE(eventually_state("root-a", R"(NoDaemon(since 1, "no daemon answers"))"));

  const std::string path = (m_temp / "root-a").string();
  const auto entry = [&](const std::string& written_path, const std::string& server) {
    return R"({"roots":[{"path":")" + written_path + R"(","root_id":"root-a","server":")" + server +
           R"(","added":1}]})";
  };
  write_file(entry(path + "//", "demo"));
  EXPECT_TRUE(stays_unchanged(200ms)) << describe(m_hub->copy());

  write_file(entry(path, "elsewhere"));
  EXPECT_TRUE(eventually([](const HubCopy& copy) { return copy.roots.at(0).entry.server == "elsewhere"; }));
  // The root's state is its subscriber's, untouched by the new entry.
  EXPECT_EQ(state_of(m_hub->copy(), "root-a"), R"(NoDaemon(since 1, "no daemon answers"))");
}

TEST_F(HubTest, AFailedRootsFolderIsLookedAtWhenItsStateIsStoredOrTheRegistryReadNotWhenCopied) {
  make_hub({.first_retry = 60s, .longest_retry = 60s});
  // The folders live outside the user directory, whose watch would read the registry again.
  const TempDir folders;
  std::string text = R"({"roots":[)";
  for (const char* id : {"root-a", "root-b"}) {
    testing_support::write_text(folders.path() / id / ".velto" / "root-id", id);
    text += std::string(id == std::string("root-a") ? "" : ",") + R"({"path":")" +
            (folders.path() / id).string() + R"(","root_id":")" + id + R"(","server":"demo","added":1})";
  }
  write_file(text + "]}");
  m_hub->start();
  const auto folder_of = [](const HubCopy& copy, const std::string& root_id) {
    const RootView* view = find(copy, root_id);
    return view == nullptr || !view->folder_problem ? std::string("held") : view->folder_problem->what;
  };
  ASSERT_TRUE(eventually([&](const HubCopy& copy) {
    return state_of(copy, "root-a").starts_with("NoDaemon") &&
           state_of(copy, "root-b").starts_with("NoDaemon");
  }));
  EXPECT_EQ(folder_of(m_hub->copy(), "root-a"), "held");

  // Both folders go: what was found stays until the hub looks again, however often it is copied.
  std::filesystem::remove_all(folders.path() / "root-a");
  std::filesystem::remove_all(folders.path() / "root-b");
  EXPECT_TRUE(stays_unchanged(200ms)) << describe(m_hub->copy());
  EXPECT_EQ(folder_of(m_hub->copy(), "root-a"), "held");
  EXPECT_EQ(folder_of(m_hub->copy(), "root-b"), "held");

  // A new state of root-a: its folder is looked at with it.
  const FakeDaemon daemon(
      "root-a", std::vector<fake::FakeScript>{
                    {fake::read_request(), fake::write_line(status_line(2)), fake::close_connection()}});
  const std::string not_there = "This folder is not there, or not a root: ";
  EXPECT_TRUE(eventually([&](const HubCopy& copy) {
    return summary(find(copy, "root-a")->state) == "NoDaemon: the daemon stopped" &&
           folder_of(copy, "root-a") == not_there + (folders.path() / "root-a").string();
  }));
  EXPECT_EQ(folder_of(m_hub->copy(), "root-b"), "held");

  // A read of the registry looks at every failed root's folder, and wakes the readers for a change.
  const std::uint64_t generation = m_hub->copy().generation;
  m_hub->read_registry();
  const HubCopy copy = m_hub->copy();
  EXPECT_EQ(folder_of(copy, "root-b"), not_there + (folders.path() / "root-b").string());
  EXPECT_NE(copy.generation, generation);
}

TEST_F(HubTest, UnreadableRegistryKeepsTheRootsUntilItReadsAgain) {
  make_hub({.registry_interval = 20ms, .first_retry = 60s, .longest_retry = 60s});
  m_hub->start();
  const std::string path = registry_path().string();
  EXPECT_TRUE(eventually([&](const HubCopy& copy) {
    return copy.registry_error == "no roots on this device yet: " + path + " is not there" &&
           copy.registry_path == registry_path();
  }));

  write_registry({"root-a"});
  ASSERT_TRUE(eventually([](const HubCopy& copy) { return !copy.registry_error && copy.roots.size() == 1; }));

  write_file(R"({"roots":[{"path":"/x","root_id":"root-b","server":"demo"}]})");
  EXPECT_TRUE(eventually([&](const HubCopy& copy) { return copy.registry_error.has_value(); }));
  HubCopy copy = m_hub->copy();
  EXPECT_EQ(copy.registry_error.value_or("").rfind("cannot read " + path + ": ", 0), 0U)
      << *copy.registry_error;
  EXPECT_NE(copy.registry_error.value_or("").find("missing field `added`"), std::string::npos);
  EXPECT_EQ(root_ids(copy), std::vector<std::string>{"root-a"});

  write_registry({"root-a"});
  EXPECT_TRUE(eventually([](const HubCopy& now) { return !now.registry_error; }));
  EXPECT_EQ(root_ids(m_hub->copy()), std::vector<std::string>{"root-a"});
}

TEST_F(HubTest, ARootIdListedTwiceCountsByItsFirstEntryAndIsLoggedOnce) {
  std::vector<std::string> logged;
  m_hub = std::make_unique<Hub>(
      HubTimings{.first_retry = 60s, .longest_retry = 60s}, [this] { return m_clock.read(); },
      [&logged](const std::string& line) { logged.push_back(line); });
  const auto entry = [&](const std::string& folder) {
    return R"({"path":")" + (m_temp / folder).string() + R"(","root_id":"root-a","server":"demo","added":1})";
  };
  write_file(R"({"roots":[)" + entry("first") + "," + entry("second") + "]}");
  // Passes on this thread: each one after the first must find nothing to change. The root's subscriber
  // finds no daemon first, a change of its own, which is waited for.
  m_hub->read_registry();
  ASSERT_TRUE(eventually([](const HubCopy& now) {
    return now.roots.size() == 1 && !std::holds_alternative<status::Connecting>(now.roots[0].state);
  }));
  const std::uint64_t generation = m_hub->copy().generation;
  m_hub->read_registry();
  m_hub->read_registry();
  const HubCopy copy = m_hub->copy();
  EXPECT_EQ(copy.generation, generation);
  ASSERT_EQ(copy.roots.size(), 1U);
  EXPECT_EQ(copy.roots[0].entry.path, (m_temp / "first").string());
  EXPECT_EQ(logged,
            std::vector<std::string>{registry_path().string() +
                                     " lists the root root-a more than once: its first entry counts and the "
                                     "others are left out"});
}

TEST_F(HubTest, WithoutAHomeDirectoryTheRegistryHasNoPath) {
  make_hub({});
  // One pass on this thread: the environment changes only while no hub thread runs.
  const ScopedEnv no_dir("VELTO_USER_DIR", std::nullopt);
  const ScopedEnv no_home("HOME", std::nullopt);
  m_hub->read_registry();
  const HubCopy copy = m_hub->copy();
  EXPECT_EQ(copy.registry_error, "no home directory to find the registry in");
  EXPECT_EQ(copy.registry_path, std::nullopt);
  EXPECT_TRUE(copy.roots.empty());
}

TEST_F(HubTest, ConflictListIsFetchedOncePerNewerConflictActivity) {
  make_hub({.registry_interval = 20ms, .conflict_interval = 10ms, .first_retry = 60s, .longest_retry = 60s});
  using protocol::Change;
  // Two conflict copies at the same newest time, and newer activity that is no conflict.
  const std::string first = status_line(1, {activity(100, Change::Conflict), activity(100, Change::Conflict),
                                            activity(300, Change::Changed), activity(50, Change::Conflict)});
  const std::string conflicts =
      R"({"reply":"conflicts","open":[{"seq":4,"time":100,"device_name":"laptop","copy":"a.txt",)"
      R"("original":"b.txt","copy_display":"a.txt","original_display":"b.txt"}]})";
  FakeDaemon daemon("root-a", {{fake::read_request(), fake::write_line(first), fake::hold_open()},
                               FakeDaemon::answer({conflicts})});
  const auto conflict_requests = [&] {
    const auto requests = daemon.requests();
    return std::count(requests.begin(), requests.end(), R"({"op":"conflicts"})");
  };
  write_registry({"root-a"});
  m_hub->start();

  ASSERT_TRUE(eventually(
      [](const HubCopy& copy) { return !copy.roots.empty() && copy.roots[0].conflict_seen == 100; }));
  const RootView listed = m_hub->copy().roots.at(0);
  ASSERT_TRUE(listed.conflicts.has_value());
  ASSERT_TRUE(listed.conflicts->outcome.has_value()) << listed.conflicts->outcome.error();
  ASSERT_EQ(listed.conflicts->outcome->size(), 1U);
  EXPECT_EQ(listed.conflicts->outcome->at(0).device_name, "laptop");
  EXPECT_EQ(conflict_requests(), 1);

  // A new status with the same newest conflict time asks for nothing.
  daemon.push(status_line(2, {activity(100, Change::Conflict), activity(400, Change::Added)}));
  ASSERT_TRUE(eventually_state("root-a", "Answered(pid 2)"));
  EXPECT_TRUE(stays_unchanged(200ms)) << describe(m_hub->copy());
  EXPECT_EQ(conflict_requests(), 1);

  daemon.push(status_line(3, {activity(200, Change::Conflict)}));
  EXPECT_TRUE(eventually([](const HubCopy& copy) { return copy.roots[0].conflict_seen == 200; }));
  EXPECT_EQ(conflict_requests(), 2);
}

TEST_F(HubTest, ConflictListFollowsTheStatusThatShowsItWithNoTimer) {
  // No timer of the hub fires within the test: only the pushed status can start the fetch.
  make_hub({.registry_interval = 1h,
            .registry_safety_interval = 1h,
            .conflict_interval = 1h,
            .first_retry = 60s,
            .longest_retry = 60s});
  using protocol::Change;
  const std::string conflicts = R"({"reply":"conflicts","open":[]})";
  FakeDaemon daemon("root-a", {{fake::read_request(), fake::write_line(status_line(1)), fake::hold_open()},
                               FakeDaemon::answer({conflicts})});
  write_registry({"root-a"});
  m_hub->start();
  ASSERT_TRUE(eventually_state("root-a", "Answered(pid 1)"));

  daemon.push(status_line(2, {activity(500, Change::Conflict)}));
  EXPECT_TRUE(eventually([](const HubCopy& copy) {
    return copy.roots.size() == 1 && copy.roots[0].conflict_seen == 500 &&
           copy.roots[0].conflicts.has_value();
  }));
}

TEST_F(HubTest, RegistryChangesShowAtOnceWhileItsFolderIsWatched) {
  // Re-reading on a timer would take an hour here: each change shows because the folder is watched.
  make_hub(
      {.registry_interval = 1h, .registry_safety_interval = 1h, .first_retry = 60s, .longest_retry = 60s});
  const auto write_in_place = [this](const std::string& text) {
    std::ofstream out(registry_path(), std::ios::trunc);
    out << text;
  };
  const auto listing = [this](const std::vector<std::string>& ids) {
    std::string text = R"({"roots":[)";
    for (const auto& id : ids) {
      text += (&id == &ids.front() ? "" : ",");
      text += R"({"path":")" + (m_temp / id).string() + R"(","root_id":")" + id +
              R"(","server":"demo","added":1})";
    }
    return text + "]}";
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> roots;
    bool error;
  };
  const std::vector<Case> cases = {
      {"replaced by a rename", [&] { write_registry({"root-a"}); }, {"root-a"}, false},
      {"written in place",
       [&] { write_in_place(listing({"root-a", "root-b"})); },
       {"root-a", "root-b"},
       false},
      {"broken in place", [&] { write_in_place("{"); }, {"root-a", "root-b"}, true},
      {"mended by a rename", [&] { write_registry({"root-b"}); }, {"root-b"}, false},
      {"removed", [&] { std::filesystem::remove(registry_path()); }, {"root-b"}, true},
  };
  write_registry({});
  m_hub->start();
  ASSERT_TRUE(eventually([](const HubCopy& copy) { return copy.registry_path.has_value(); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(eventually([&](const HubCopy& copy) {
      return root_ids(copy) == c.roots && copy.registry_error.has_value() == c.error;
    }));
  }
}

TEST_F(HubTest, RegistryIsReadOnATimerWhereItsFolderCannotBeWatched) {
  // The user directory does not exist yet: nothing can watch it, so the watcher polls, and watches
  // it once it is there.
  const ScopedEnv later("VELTO_USER_DIR", (m_temp / "later").string());
  make_hub(
      {.registry_interval = 5ms, .registry_safety_interval = 1h, .first_retry = 60s, .longest_retry = 60s});
  m_hub->start();
  ASSERT_TRUE(eventually([](const HubCopy& copy) { return copy.registry_error.has_value(); }));

  std::filesystem::create_directory(m_temp / "later");
  ASSERT_TRUE(
      files::write_atomic(m_temp / "later" / "roots.json",
                          R"({"roots":[{"path":"/tmp/r","root_id":"root-a","server":"demo","added":1}]})"));
  EXPECT_TRUE(eventually([](const HubCopy& copy) {
    return root_ids(copy) == std::vector<std::string>{"root-a"} && !copy.registry_error;
  }));
}

TEST_F(HubTest, ListConflictsGivesAndStoresEachOutcome) {
  // Subscribers never retry here, and the watchers do not run: only the calls below ask.
  make_hub({.first_retry = 60s, .longest_retry = 60s, .conflicts_timeout = 10s});
  FakeDaemon refusing("root-error",
                      {FakeDaemon::answer({R"({"reply":"error","text":"the journal is locked"})"})});
  FakeDaemon confused("root-done", {FakeDaemon::answer({R"({"reply":"done"})"})});
  FakeDaemon empty("root-empty", {FakeDaemon::answer({R"({"reply":"conflicts","open":[]})"})});
  write_registry({"root-error", "root-done", "root-empty", "root-none"});
  m_hub->read_registry();

  struct Case {
    std::string root_id;
    std::string error; // empty: an empty list
  };
  const Case cases[] = {
      {"root-error", "the journal is locked"}, {"root-done", "the daemon answered Done"},
      {"root-none", "no daemon answers"},      {"root-empty", ""},
      {"root-unlisted", "no daemon answers"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.root_id);
    const auto outcome = m_hub->list_conflicts(item.root_id);
    if (item.error.empty()) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      EXPECT_TRUE(outcome->empty());
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), item.error);
    }
    const HubCopy copy = m_hub->copy();
    const RootView* view = find(copy, item.root_id);
    if (view == nullptr) {
      EXPECT_EQ(item.root_id, "root-unlisted");
      continue;
    }
    ASSERT_TRUE(view->conflicts.has_value());
    EXPECT_GT(view->conflicts->listed_at, 0);
    EXPECT_EQ(view->conflicts->outcome.has_value(), item.error.empty());
  }
}

} // namespace
