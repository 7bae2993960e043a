// The running tray's window-request listener over a real socket in a temporary folder, and the
// second launch's end of it.

#include "app/single_instance.hpp"
#include "app/tray_start.hpp"
#include "app/window_handover.hpp"
#include "platform/helper_process.hpp"
#include "platform/local_socket.hpp"
#include "platform/platform.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "window_request_seen.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::TempDir;

constexpr auto k_deadline = 300ms;

using testing_support::Seen;

class WindowHandover : public ::testing::Test {
protected:
  std::unique_ptr<app::WindowRequestListener> listen(std::chrono::milliseconds deadline = k_deadline) {
    auto listener = app::WindowRequestListener::start(socket, seen.hooks(), ::geteuid(), deadline);
    EXPECT_TRUE(listener) << listener.error();
    return listener ? std::move(*listener) : nullptr;
  }

  // Sends `bytes` as a client of our own and gives what came back before the listener closed.
  std::string exchange(const std::string& bytes) {
    auto connected = platform::connect_to(socket);
    EXPECT_TRUE(std::holds_alternative<platform::Socket>(connected));
    if (!std::holds_alternative<platform::Socket>(connected)) {
      return "(no connection)";
    }
    const auto& connection = std::get<platform::Socket>(connected);
    EXPECT_TRUE(platform::write_all(connection.fd(), bytes));
    const auto answer = platform::receive_line(connection, 64, 10s);
    EXPECT_TRUE(answer);
    return answer ? answer->bytes : "(nothing read)";
  }

  TempDir temp;
  const fs::path socket = temp / "tray.socket";
  Seen seen;
};

TEST_F(WindowHandover, ARequestOfTheSameUserOpensTheWindowAtItsTab) {
  {
    const auto listener = listen();
    struct stat info{};
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    const auto handed = app::hand_over_window_request(socket, protocol::Tab::Conflicts);
    EXPECT_TRUE(handed) << handed.error();
    EXPECT_EQ(exchange("open\n"), "ok\n");
    EXPECT_EQ(seen.tabs(), (std::vector<std::string>{"conflicts", "status"}));
    EXPECT_EQ(seen.log(), (std::vector<std::string>{"another velto-tray asked for the window at conflicts",
                                                    "another velto-tray asked for the window at status"}));
  }
  // The listener takes its socket with it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// A tray that lost its socket to one that took over (its user directory was made again) leaves the
// newcomer's socket in place when it ends.
TEST_F(WindowHandover, AListenerRemovesOnlyItsOwnSocket) {
  auto first = listen();
  fs::remove(socket);
  const auto second = listen();
  first.reset();
  EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
  const auto handed = app::hand_over_window_request(socket, protocol::Tab::Settings);
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(seen.tabs(), std::vector<std::string>{"settings"});
}

// `velto-tray --quit`: answered before the tray is asked to quit, as quitting takes the socket away.
TEST_F(WindowHandover, AQuitRequestOfTheSameUserQuitsTheTray) {
  const auto listener = listen();
  const auto asked = app::ask_tray_to_quit(socket);
  EXPECT_TRUE(asked) << asked.error();
  for (int waited = 0; seen.tabs().empty() && waited < 500; ++waited) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(seen.tabs(), (std::vector<std::string>{"(quit)"}));
  EXPECT_EQ(seen.log(), (std::vector<std::string>{"another velto-tray asked the tray to quit"}));
}

TEST_F(WindowHandover, AMalformedRequestIsRefusedAndLoggedNeverActedOn) {
  const auto listener = listen();
  struct Case {
    std::string bytes;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"open nowhere\n", "refused a window request: no such tab: \"nowhere\""},
      {"open conflicts now\n", "refused a window request: not a window request: \"open conflicts now\""},
      {std::string(300, 'x'), "refused a window request: it is longer than 256 bytes"},
      {"\x01\x02\xff\n", "refused a window request: not a window request: \"\\x01\\x02\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    EXPECT_EQ(exchange(c.bytes), "");
    ASSERT_FALSE(seen.log().empty());
    EXPECT_EQ(seen.log().back(), c.logged);
  }
  // A client that closes before its newline.
  {
    auto connected = platform::connect_to(socket);
    ASSERT_TRUE(std::holds_alternative<platform::Socket>(connected));
    const auto& connection = std::get<platform::Socket>(connected);
    ASSERT_TRUE(platform::write_all(connection.fd(), "open conflicts"));
    ::shutdown(connection.fd(), SHUT_WR);
    const auto answer = platform::receive_line(connection, 64, 10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes, "");
  }
  EXPECT_EQ(seen.log().back(), "refused a window request: it ended before its newline: \"open conflicts\"");
  EXPECT_TRUE(seen.tabs().empty());
  // The refusals did not stop the listener.
  EXPECT_EQ(exchange("open recent\n"), "ok\n");
  EXPECT_EQ(seen.tabs(), std::vector<std::string>{"recent"});
}

// Connections that say nothing, each held at most its deadline, however many: a launch among them is
// answered as soon as its request comes.
class SilentClients {
public:
  SilentClients(const fs::path& socket, std::size_t count) {
    for (std::size_t made = 0; made < count; ++made) {
      auto connected = platform::connect_to(socket);
      if (!std::holds_alternative<platform::Socket>(connected)) {
        ADD_FAILURE() << "silent client " << made << ": "
                      << std::get<platform::ConnectFailure>(connected).text;
        return;
      }
      m_sockets.push_back(
          std::make_unique<platform::Socket>(std::move(std::get<platform::Socket>(connected))));
    }
  }
  // How the listener's end of client `index` looks from here within `wait`: Closed once it was closed.
  platform::LineEnd end_of(std::size_t index, std::chrono::milliseconds wait) const {
    const auto read = platform::receive_line(*m_sockets.at(index), 1, wait);
    return read ? read->end : platform::LineEnd::Limit;
  }

private:
  std::vector<std::unique_ptr<platform::Socket>> m_sockets;
};

TEST_F(WindowHandover, ClientsThatSayNothingDoNotHoldUpALaunch) {
  const auto listener = listen(app::k_window_request_deadline);
  const SilentClients silent(socket, 100);
  const auto handed = app::hand_over_window_request(socket, protocol::Tab::Deleted);
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(seen.tabs(), std::vector<std::string>{"deleted"});
}

TEST_F(WindowHandover, AClientThatSaysNothingIsClosedAtItsDeadline) {
  const auto listener = listen();
  const SilentClients silent(socket, 1);
  EXPECT_EQ(silent.end_of(0, 10s), platform::LineEnd::Closed);
  EXPECT_EQ(seen.log(), std::vector<std::string>{"refused a window request: no request came within 300 ms"});
  EXPECT_TRUE(seen.tabs().empty());
}

// Past the most it holds at once, the listener closes the connection it has held longest: a launch
// arriving in a crowd is taken, never turned away for the crowd.
TEST_F(WindowHandover, AtMostSoManyConnectionsAreHeldTheOldestMakeRoom) {
  const auto listener = listen(30s);
  constexpr std::size_t k_over = 3;
  const SilentClients silent(socket, app::k_window_requests_held + k_over);
  for (std::size_t index = 0; index < k_over; ++index) {
    EXPECT_EQ(silent.end_of(index, 10s), platform::LineEnd::Closed) << "client " << index;
  }
  // Closing the oldest made room for the last; the others wait for their requests.
  EXPECT_EQ(silent.end_of(k_over, 200ms), platform::LineEnd::Deadline);
  const auto handed = app::hand_over_window_request(socket, protocol::Tab::Problems);
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(silent.end_of(k_over, 10s), platform::LineEnd::Closed);
  EXPECT_EQ(seen.tabs(), std::vector<std::string>{"problems"});
  // Said once for the whole crowd.
  EXPECT_EQ(seen.log(), (std::vector<std::string>{
                            "more than " + std::to_string(app::k_window_requests_held) +
                                " window requests at once: the oldest are closed to take the newest",
                            "another velto-tray asked for the window at problems"}));
}

TEST_F(WindowHandover, StoppingDoesNotWaitOutAClientThatSaysNothing) {
  auto listener = listen(30s);
  auto silent = platform::connect_to(socket);
  ASSERT_TRUE(std::holds_alternative<platform::Socket>(silent));
  // Time for the listener to take the connection and begin waiting for its request.
  std::this_thread::sleep_for(100ms);
  const auto began = std::chrono::steady_clock::now();
  listener.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_TRUE(seen.tabs().empty());
  EXPECT_TRUE(seen.log().empty());
}

// A launch while the tray that holds the lock is still starting: its request waits for the socket
// within its patience, and is not lost.
TEST_F(WindowHandover, ARequestWaitsForATrayThatIsStillStarting) {
  std::unique_ptr<app::WindowRequestListener> listener;
  std::thread starting([&] {
    std::this_thread::sleep_for(400ms);
    listener = listen();
  });
  const auto handed = app::hand_over_window_request(socket, protocol::Tab::Recent, 5s);
  starting.join();
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(seen.tabs(), (std::vector<std::string>{"recent"}));
}

// Out of descriptors for a moment, the listener keeps its socket and takes the waiting connection
// once there is room again, saying so in the log.
TEST_F(WindowHandover, AListenerOutOfDescriptorsGoesOnServing) {
  // Patient with the request, so that only the descriptors decide when the connection is served.
  const auto listener = listen(10s);
  // A first request, served: the listener's thread has started and, a moment after answering, closed
  // that connection, whose descriptor would otherwise free a slot under the limit set below.
  ASSERT_TRUE(app::hand_over_window_request(socket, protocol::Tab::Status));
  std::this_thread::sleep_for(200ms);
  const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(waiting, 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // A new descriptor is always the lowest free one: with the limit there, none can be made, and the
  // listener's accept fails with EMFILE.
  const int lowest_free = ::dup(waiting);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Any slot below the limit that something closed meanwhile is taken too.
  std::vector<int> fillers;
  for (int filler = ::dup(waiting); filler >= 0; filler = ::dup(waiting)) {
    fillers.push_back(filler);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int connected = ::connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Until the listener has met the limit (a loaded machine may be slow to run its thread).
  for (int waited = 0; seen.log().size() < 2 && waited < 500; ++waited) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  for (const int filler : fillers) {
    ::close(filler);
  }
  ASSERT_EQ(connected, 0);
  const std::string request = app::window_request_line(protocol::Tab::Settings);
  ASSERT_EQ(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // A listener that gave up would leave the connection unanswered: the read ends after 5 s.
  const timeval patience{5, 0};
  ::setsockopt(waiting, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char answer[8] = {};
  const auto got = ::read(waiting, answer, sizeof answer);
  ::close(waiting);
  EXPECT_EQ(std::string(answer, got > 0 ? static_cast<std::size_t>(got) : 0), "ok\n");
  EXPECT_EQ(seen.tabs(), (std::vector<std::string>{"status", "settings"}));
  const auto log = seen.log();
  ASSERT_GE(log.size(), 3U);
  EXPECT_EQ(log[1], "window requests wait: cannot take a connection now: Too many open files (os error 24)");
  EXPECT_EQ(log[2], "window requests are taken again");
  EXPECT_TRUE(app::hand_over_window_request(socket, protocol::Tab::Status));
}

TEST_F(WindowHandover, TheSecondLaunchSaysWhyItsRequestWasNotHandedOver) {
  // No tray listens within the patience: an older one, or one that is slow to start.
  auto handed = app::hand_over_window_request(socket, protocol::Tab::Status, 300ms);
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "it takes no window requests (it is an older velto-tray, or one still starting)");

  // A socket that a tray which ended left behind: nobody accepts there. The next tray listens there.
  {
    const auto listener = listen();
  }
  const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(left);
  handed = app::hand_over_window_request(socket, protocol::Tab::Status, 300ms);
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "it takes no window requests (it is an older velto-tray, or one still starting)");
  {
    const auto listener = listen();
    EXPECT_TRUE(app::hand_over_window_request(socket, protocol::Tab::Problems));
  }

  // Something that is not a socket is never removed.
  testing_support::write_text(socket, "keep");
  const auto refused = app::WindowRequestListener::start(socket, seen.hooks(), ::geteuid());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "cannot listen at " + socket.string() + ": something other than a socket is there");
  EXPECT_EQ(testing_support::read_text(socket), "keep");

  // A listener that refuses closes without an answer.
  fs::remove(socket);
  const auto listener = app::WindowRequestListener::start(socket, seen.hooks(), ::geteuid() + 1, k_deadline);
  ASSERT_TRUE(listener);
  handed = app::hand_over_window_request(socket, protocol::Tab::Status);
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "it refused the request (its log says why)");
  EXPECT_EQ(seen.tabs(), std::vector<std::string>{"problems"});
}

TEST_F(WindowHandover, ASecondLaunchHandsItsTabOverUnlessARestartStartedIt) {
  const testing_support::ScopedEnv user_dir("VELTO_USER_DIR", temp.path().string());
  const app::LockOutcome running = app::take_tray_lock(temp.path(), app::Restarted::No);
  ASSERT_EQ(running.kind, app::LockOutcome::Kind::Held);
  const auto listener = listen();
  const auto no_shell = [](std::optional<protocol::Tab>, status::Hub&) -> util::Result<int> {
    ADD_FAILURE() << "a second launch ran a tray";
    return 1;
  };
  const app::LockTimings short_wait{50ms, 10ms};
  struct Case {
    std::optional<protocol::Tab> tab;
    bool restarted;
    std::vector<std::string> tabs; // seen by the running tray so far
  };
  const std::vector<Case> cases = {
      {protocol::Tab::Conflicts, false, {"conflicts"}},
      {std::nullopt, false, {"conflicts", "status"}},
      // The tray that started it is still there after the wait; nobody asked for a window.
      {protocol::Tab::Settings, true, {"conflicts", "status"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab ? protocol::tab_name(*c.tab) : "no tab") +
                 (c.restarted ? ", restarted" : ""));
    const testing_support::ScopedEnv restarted("VELTO_TRAY_RESTARTED",
                                               c.restarted ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_EQ(app::start_tray(app::RunTray{c.tab}, no_shell, short_wait), 0);
    EXPECT_EQ(seen.tabs(), c.tabs);
  }
}

TEST_F(WindowHandover, AProgramOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a client as another user";
  }
  const auto listener = listen();
  // Even when the folder and the socket let another user in, the request is refused.
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(socket, fs::perms::all);
  constexpr uid_t k_nobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls here: the parent has other threads.
    if (::setgid(k_nobody) != 0 || ::setuid(k_nobody) != 0) {
      ::_exit(10);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(11);
    }
    // The tray may have closed the connection before this is written: that is the refusal too.
    constexpr char k_request[] = "open conflicts\n";
    static_cast<void>(::send(fd, k_request, sizeof k_request - 1, MSG_NOSIGNAL));
    char answer[8];
    const ssize_t got = ::read(fd, answer, sizeof answer);
    ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : got > 0 ? 1 : 12);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "0: closed without an answer; 1: answered; 10 and up: did not get to ask";
  EXPECT_TRUE(testing_support::eventually([&] { return !seen.log().empty(); }));
  EXPECT_EQ(seen.log(),
            std::vector<std::string>{
                "refused a window request: it came from a program of user 65534, not of this tray's user 0"});
  EXPECT_TRUE(seen.tabs().empty());
}

} // namespace
