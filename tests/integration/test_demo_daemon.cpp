// The demo daemon run as its own program, asked through the tray's daemon link and its probe.

#include "daemon_link/link.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "protocol/framing.hpp"
#include "registry/registry.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::DaemonProcess;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

constexpr auto k_patience = 10s; // an upper bound for conditions that normally hold within a second

// Polls `condition` until it holds or k_patience passes.
bool eventually(const std::function<bool()>& condition) {
  return testing_support::eventually(condition, k_patience);
}

class DemoDaemon : public ::testing::Test {
protected:
  TempDir dir;
  fs::path user = dir / "user";
  ScopedEnv env{"VELTO_USER_DIR", user.string()};
  std::vector<std::unique_ptr<DaemonProcess>> daemons;

  // Starts a daemon on dir/NAME and waits until it answers; the value is the root id.
  std::string start(const std::string& name, const std::vector<std::string>& extra = {}) {
    fs::create_directories(dir / name);
    daemons.push_back(
        std::make_unique<DaemonProcess>(VELTO_DEMO_DAEMON, dir / name, user, dir / (name + ".log"), extra));
    std::string root_id;
    const bool up = eventually([&] {
      auto id = registry::read_root_id(dir / name);
      if (!id) {
        return false;
      }
      root_id = *id;
      return daemon_link::ask(root_id, protocol::request::Status{}, 5s).has_value();
    });
    EXPECT_TRUE(up) << read_text(dir / (name + ".log"));
    return root_id;
  }

  static protocol::DaemonStatus status(const std::string& root_id) {
    auto answer = daemon_link::ask(root_id, protocol::request::Status{}, 5s);
    if (!answer) {
      ADD_FAILURE() << answer.error().text;
      return {};
    }
    return std::get<protocol::reply::Status>(*answer).status;
  }

  template <typename Expected>
  static Expected ask_for(const std::string& root_id, const protocol::Request& request) {
    auto answer = daemon_link::ask(root_id, request, 5s);
    if (!answer) {
      ADD_FAILURE() << answer.error().text;
      return {};
    }
    if (auto* expected = std::get_if<Expected>(&*answer)) {
      return *expected;
    }
    ADD_FAILURE() << "the daemon answered " << protocol::debug_form(*answer);
    return {};
  }

  // Waits for a first round to finish, so that what follows is compared with a synced root.
  static void synced(const std::string& root_id) {
    EXPECT_TRUE(eventually([&] {
      const auto now = status(root_id);
      return now.syncs >= 1 && !now.syncing;
    }));
  }

  static bool recent_has(const std::string& root_id, const protocol::Activity& wanted) {
    for (const auto& entry : status(root_id).recent) {
      if (entry.direction == wanted.direction && entry.change == wanted.change && entry.path == wanted.path &&
          entry.to == wanted.to) {
        return true;
      }
    }
    return false;
  }
};

protocol::Activity up(protocol::Change change, std::string path, std::optional<std::string> to = {}) {
  return {0, protocol::Direction::Up, change, std::move(path), std::move(to)};
}

TEST_F(DemoDaemon, ListsItsRootAndReportsTheFolder) {
  write_text(dir / "docs" / "a.txt", "hello");
  write_text(dir / "docs" / "sub" / "b.txt", "b");
  const auto root_id = start("docs", {"--server", "https://files.example", "--version", "9.9-demo"});
  ASSERT_FALSE(root_id.empty());

  const auto registry = registry::load(user / "roots.json");
  ASSERT_TRUE(registry.has_value()) << registry.error();
  ASSERT_EQ(registry->roots.size(), 1u);
  EXPECT_EQ(registry->roots[0].path, fs::canonical(dir / "docs").string());
  EXPECT_EQ(registry->roots[0].root_id, root_id);
  EXPECT_EQ(registry->roots[0].server, "https://files.example");

  struct stat info{};
  ASSERT_EQ(::lstat((user / (root_id + ".sock")).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  synced(root_id);
  const auto now = status(root_id);
  EXPECT_EQ(now.pid, static_cast<std::uint32_t>(daemons[0]->pid()));
  EXPECT_EQ(now.state, "idle");
  EXPECT_EQ(now.root, fs::canonical(dir / "docs").string());
  EXPECT_EQ(now.root_id, root_id);
  EXPECT_EQ(now.server, "https://files.example");
  EXPECT_EQ(now.version, "9.9-demo");
  EXPECT_EQ(now.watched, 2u);
  EXPECT_GT(now.last_synced, 0);
  EXPECT_EQ(now.head, 3u); // a.txt, sub, sub/b.txt sent up
  EXPECT_TRUE(fs::exists(user / "demo-server" / root_id / "current" / "sub" / "b.txt"));
}

TEST_F(DemoDaemon, ChangesShowAsRecentActivityAndRemovedFilesComeBack) {
  write_text(dir / "docs" / "keep.txt", "keep");
  write_text(dir / "docs" / "report.txt", "report v1");
  const auto root_id = start("docs");
  synced(root_id);

  write_text(dir / "docs" / "new.txt", "new");
  EXPECT_TRUE(eventually([&] { return recent_has(root_id, up(protocol::Change::Added, "new.txt")); }));
  fs::rename(dir / "docs" / "new.txt", dir / "docs" / "renamed.txt");
  EXPECT_TRUE(
      eventually([&] { return recent_has(root_id, up(protocol::Change::Moved, "new.txt", "renamed.txt")); }));
  fs::remove(dir / "docs" / "report.txt");
  EXPECT_TRUE(eventually([&] { return recent_has(root_id, up(protocol::Change::Removed, "report.txt")); }));

  // Once a round has sent the removal up, the server lists it.
  std::vector<protocol::DeletedItem> items;
  EXPECT_TRUE(eventually([&] {
    items = ask_for<protocol::reply::Deleted>(root_id, protocol::request::Deleted{30}).items;
    return !items.empty();
  }));
  ASSERT_EQ(items.size(), 1u); // the move is not a deletion
  EXPECT_EQ(items[0].path, "report.txt");
  EXPECT_EQ(items[0].kind, protocol::EntryKind::File);
  EXPECT_EQ(items[0].bytes, 9u);
  EXPECT_EQ(items[0].files, 1u);
  EXPECT_EQ(items[0].device_name, "test-desk");

  const auto restored =
      ask_for<protocol::reply::Undeleted>(root_id, protocol::request::Undelete{{items[0].id, "del-404"}});
  ASSERT_EQ(restored.items.size(), 1u);
  EXPECT_EQ(restored.items[0].path, "report.txt");
  EXPECT_FALSE(restored.items[0].renamed);
  EXPECT_EQ(restored.already, std::vector<std::string>{"del-404 (not known to this server)"});
  EXPECT_EQ(read_text(dir / "docs" / "report.txt"), "report v1");
  // What came back came down from the server.
  EXPECT_TRUE(eventually([&] {
    return recent_has(root_id, {0, protocol::Direction::Down, protocol::Change::Added, "report.txt", {}});
  }));
  EXPECT_TRUE(ask_for<protocol::reply::Deleted>(root_id, protocol::request::Deleted{30}).items.empty());
}

TEST_F(DemoDaemon, PauseHoldsRoundsUntilResume) {
  const auto root_id = start("docs");
  synced(root_id);
  ASSERT_TRUE(daemon_link::ask_done(root_id, protocol::request::Pause{}).has_value());
  auto now = status(root_id);
  EXPECT_EQ(now.state, "paused");
  ASSERT_TRUE(now.paused_since.has_value());
  const auto syncs = now.syncs;

  const auto refused = daemon_link::ask_done(root_id, protocol::request::SyncNow{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "this root is paused; resume it to sync");
  write_text(dir / "docs" / "while-paused.txt", "x");
  // Time enough for the change to settle and a round to run, were one allowed.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(status(root_id).syncs, syncs);
  EXPECT_FALSE(recent_has(root_id, up(protocol::Change::Added, "while-paused.txt"))); // kept, not sent
  EXPECT_FALSE(fs::exists(user / "demo-server" / root_id / "current" / "while-paused.txt"));

  ASSERT_TRUE(daemon_link::ask_done(root_id, protocol::request::Resume{}).has_value());
  EXPECT_FALSE(status(root_id).paused_since.has_value());
  EXPECT_TRUE(
      eventually([&] { return recent_has(root_id, up(protocol::Change::Added, "while-paused.txt")); }));
  EXPECT_TRUE(fs::exists(user / "demo-server" / root_id / "current" / "while-paused.txt"));
  EXPECT_TRUE(eventually([&] { return status(root_id).syncs > syncs; }));
  ASSERT_TRUE(daemon_link::ask_done(root_id, protocol::request::SyncNow{}).has_value());
  EXPECT_TRUE(eventually([&] { return status(root_id).syncs > syncs + 1; }));
}

TEST_F(DemoDaemon, EverySubscriberGetsEachChangeAndOneLeavingOrStallingDisturbsNoOther) {
  const auto root_id = start("docs");
  synced(root_id);
  auto first = daemon_link::subscribe(root_id);
  auto second = daemon_link::subscribe(root_id);
  auto leaving = daemon_link::subscribe(root_id);
  auto stalled = daemon_link::subscribe(root_id); // never read: its lines pile up until its socket is full
  ASSERT_TRUE(first && second && leaving && stalled);
  for (auto* connection : {&*first, &*second, &*leaving}) {
    auto reply = daemon_link::next_reply(*connection);
    ASSERT_TRUE(reply && *reply && std::holds_alternative<protocol::reply::Status>(**reply));
  }
  leaving->close();

  // Waves of changes with long names make many large status lines, far more than a socket holds.
  for (int wave = 0; wave < 4; ++wave) {
    const std::string last = "wave-" + std::to_string(wave) + "-last.txt";
    for (int index = 0; index < 60; ++index) {
      write_text(dir / "docs" /
                     ("wave-" + std::to_string(wave) + "-" + std::string(80, 'n') + std::to_string(index)),
                 "x");
    }
    write_text(dir / "docs" / last, "x");
    for (auto* connection : {&*first, &*second}) {
      bool seen = false;
      while (!seen) {
        auto reply = daemon_link::next_reply(*connection);
        ASSERT_TRUE(reply && *reply) << (reply ? "the stream ended" : reply.error());
        const auto& pushed = std::get<protocol::reply::Status>(**reply).status;
        seen = !pushed.recent.empty() && pushed.recent.front().path == last;
      }
    }
  }
}

// Writes raw bytes to the daemon and reads one reply line.
std::string raw_exchange(const fs::path& socket_path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "cannot connect";
  }
  (void)platform::write_all(fd, bytes);
  protocol::LineReader reader;
  const auto read = reader.read_line(fd);
  ::close(fd);
  return read.kind == protocol::LineRead::Kind::Line ? read.line : "no line";
}

TEST_F(DemoDaemon, BadRequestsAreAnsweredInWords) {
  const auto root_id = start("docs");
  const fs::path socket_path = user / (root_id + ".sock");
  const auto error_text = [](const std::string& line) {
    auto reply = protocol::read_reply(line);
    EXPECT_TRUE(reply.has_value()) << line;
    auto* error = reply ? std::get_if<protocol::reply::Error>(&*reply) : nullptr;
    return error != nullptr ? error->text : "not an error: " + line;
  };
  EXPECT_EQ(error_text(raw_exchange(socket_path, "{\"op\":\"fly\"}\n"))
                .rfind("the daemon cannot read that request: unknown variant `fly`", 0),
            0u);
  EXPECT_EQ(
      error_text(raw_exchange(socket_path, "not json\n")).rfind("the daemon cannot read that request: ", 0),
      0u);
  std::string huge(protocol::k_max_line_bytes + 10, 'x');
  EXPECT_EQ(error_text(raw_exchange(socket_path, huge)),
            "the request is longer than 16 MiB, so it was not read");
  EXPECT_EQ(status(root_id).root_id, root_id); // still answering
}

TEST_F(DemoDaemon, OneDaemonPerRootAndAStaleSocketIsCleared) {
  const auto root_id = start("docs");
  const fs::path socket_path = user / (root_id + ".sock");

  DaemonProcess second(VELTO_DEMO_DAEMON, dir / "docs", user, dir / "second.log");
  EXPECT_EQ(second.wait(), 1);
  EXPECT_NE(read_text(dir / "second.log").find("another daemon already answers at " + socket_path.string()),
            std::string::npos)
      << read_text(dir / "second.log");
  EXPECT_EQ(status(root_id).pid, static_cast<std::uint32_t>(daemons[0]->pid()));

  daemons[0]->stop(SIGKILL); // leaves its socket behind
  ASSERT_TRUE(fs::exists(socket_path));
  const auto failed = daemon_link::ask(root_id, protocol::request::Status{}, 5s);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, daemon_link::LinkError::Kind::NoDaemon);

  EXPECT_EQ(start("docs"), root_id);
  EXPECT_EQ(status(root_id).pid, static_cast<std::uint32_t>(daemons[1]->pid()));

  EXPECT_EQ(daemons[1]->stop(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(socket_path));
  const auto gone = daemon_link::ask(root_id, protocol::request::Status{}, 5s);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().text, "no daemon answers");
  EXPECT_EQ(registry::load(user / "roots.json").value().roots.size(), 1u); // its entry stays
}

TEST_F(DemoDaemon, RefusesAFolderThatHoldsTheUserDirectory) {
  // Its store would be inside the root, copying itself round after round.
  DaemonProcess daemon(VELTO_DEMO_DAEMON, dir.path(), user, dir / "refused.log");
  EXPECT_EQ(daemon.wait(), 1);
  EXPECT_NE(read_text(dir / "refused.log")
                .find(fs::canonical(dir.path()).string() + " holds the user directory " +
                      fs::canonical(user).string() +
                      ", where the demo server keeps its copy; serve a folder outside it"),
            std::string::npos)
      << read_text(dir / "refused.log");
  EXPECT_FALSE(fs::exists(user / "roots.json"));
}

TEST_F(DemoDaemon, OptionsShowEachConditionTheTrayJudges) {
  fs::create_directories(dir / "limited" / "a");
  fs::create_directories(dir / "limited" / "b");
  ASSERT_EQ(::mkfifo((dir / "limited" / "pipe").c_str(), 0600), 0);
  const auto root_id = start("limited", {"--state", "partial", "--detail", "2 files wait", "--feed-down",
                                         "connection refused", "--skip", "fifo: named pipes are not synced",
                                         "--not-applied", "x:y: name too long here", "--not-applied-count",
                                         "4", "--waiting", "600:the server is busy", "--max-watches", "2"});
  const auto now = status(root_id);
  EXPECT_EQ(now.state, "partial");
  EXPECT_EQ(now.detail, "2 files wait");
  EXPECT_EQ(now.feed_down, "connection refused");
  EXPECT_EQ(now.skips[0], "fifo: named pipes are not synced");
  ASSERT_EQ(now.not_applied.size(), 1u);
  EXPECT_EQ(now.not_applied[0].path, "x:y");
  EXPECT_EQ(now.not_applied[0].text, "name too long here");
  EXPECT_EQ(now.not_applied_count, 4u);
  ASSERT_TRUE(now.waiting.has_value());
  EXPECT_EQ(now.waiting->why, "the server is busy");
  EXPECT_GT(now.waiting->until, now.not_applied[0].since + 590);
  EXPECT_EQ(now.watched, 2u);
  EXPECT_EQ(now.unwatched, 1u);
  EXPECT_TRUE(now.watch_limit_reached);
  // The server cannot be reached: rounds look at the folder, and send nothing up.
  EXPECT_TRUE(eventually([&] {
    return status(root_id).skips ==
           std::vector<std::string>{"fifo: named pipes are not synced", "pipe: named pipes are not synced"};
  }));
  EXPECT_EQ(status(root_id).syncs, 0u);
  EXPECT_EQ(status(root_id).last_synced, 0);
  EXPECT_FALSE(fs::exists(user / "demo-server" / root_id / "current" / "a"));
  EXPECT_EQ(daemon_link::ask_done(root_id, protocol::request::SyncNow{}).error(),
            "the server cannot be reached, so nothing can sync now");

  const auto held_id = start("held", {"--paused"});
  const auto held = status(held_id);
  EXPECT_EQ(held.state, "paused");
  EXPECT_TRUE(held.paused_since.has_value());
}

TEST_F(DemoDaemon, SignInLinkAndUpdateNow) {
  const auto root_id = start("docs", {"--server", "https://files.example/", "--version", "2.0"});
  const auto first = ask_for<protocol::reply::SignInLink>(root_id, protocol::request::SignInLink{}).url;
  const auto second = ask_for<protocol::reply::SignInLink>(root_id, protocol::request::SignInLink{}).url;
  EXPECT_EQ(first.rfind("https://files.example/sign-in?token=", 0), 0u) << first;
  EXPECT_NE(first, second); // one-time tokens

  write_text(user / "update-settings.json", "{\"policy\": \"off\"}");
  write_text(user / "update-state.json",
             "{\"rejected\": [\"1.9\"], \"error\": \"no network\", \"extra\": 1}");
  ASSERT_TRUE(daemon_link::ask_done(root_id, protocol::request::UpdateNow{}).has_value());
  const auto state = protocol::read_update_status(read_text(user / "update-state.json"));
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->policy, protocol::Policy::Off);
  EXPECT_EQ(state->installed, "2.0");
  EXPECT_GT(state->installed_at, 0);
  EXPECT_FALSE(state->error.has_value());
  EXPECT_EQ(state->rejected, std::vector<std::string>{"1.9"});
  EXPECT_NE(read_text(user / "update-state.json").find("\"extra\": 1"), std::string::npos);
  EXPECT_EQ(status(root_id).update, *state);
}

TEST_F(DemoDaemon, AnswersSlowlyWhenAsked) {
  const auto root_id = start("docs", {"--answer-slowly", "1"});
  const auto late = daemon_link::ask(root_id, protocol::request::Status{}, 200ms);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().text.rfind("the daemon did not answer within", 0), 0u) << late.error().text;
}

TEST_F(DemoDaemon, TheProbeReportsWhatTheDaemonsSay) {
  write_text(dir / "photos" / "beach.jpg", "sand");
  write_text(dir / "photos" / "beach (conflict from laptop 2025-03-01).jpg", "other sand");
  const auto synced_id = start("photos");
  const auto paused_id = start("work");
  const auto troubled_id =
      start("shared", {"--feed-down", "connection refused", "--skip", "pipe: named pipes are not synced"});
  const auto stopped_id = start("old");
  synced(synced_id);
  ASSERT_TRUE(daemon_link::ask_done(paused_id, protocol::request::Pause{}).has_value());
  daemons[3]->stop();
  (void)troubled_id;
  (void)stopped_id;

  const auto probe = testing_support::run_command(std::string(VELTO_PROGRAM) + " --probe --conflicts 2>&1");
  EXPECT_EQ(probe.status, 0) << probe.out;
  for (const std::string& expected : std::vector<std::string>{
           "registry: " + (user / "roots.json").string() + ": 4 roots",
           "  synced: synced at ",
           "  conflicts, 1 open:",
           " from laptop: beach (conflict from laptop 2025-03-01).jpg against beach.jpg",
           "  paused: paused by you since ",
           "  needs attention: cannot reach the server: connection refused",
           "    - pipe: named pipes are not synced",
           "      move it out of the sync root to stop this report",
           "  not running: not running, since ",
           "    - No daemon answers for this folder, since ",
           "tray icon: not running",
       }) {
    EXPECT_NE(probe.out.find(expected), std::string::npos) << expected << "\n---\n" << probe.out;
  }
}

} // namespace
