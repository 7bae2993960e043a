#include "daemon_link/link.hpp"
#include "protocol/local.hpp"
#include "support/fake_daemon.hpp"
#include "support/open_files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace daemon_link {
// So that a failed comparison shows the kind and the text.
void PrintTo(const LinkError& error, std::ostream* out) {
  *out << "{kind " << static_cast<int>(error.kind) << ", \"" << error.text << "\"}";
}
} // namespace daemon_link

namespace {

using namespace std::chrono_literals;
using daemon_link::LinkError;
using testing_support::FakeDaemon;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fake = testing_support;
namespace request = protocol::request;
namespace reply = protocol::reply;

// A time-out for asks whose subject is not the time-out: long enough for a slow (sanitized) build.
constexpr std::chrono::seconds k_patient{120};

// What descriptor `fd` is now, as /proc/self/fd names it; empty when it is free.
std::string what_holds(std::uint64_t fd) {
  std::error_code none;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), none).string();
}

// A Status reply with the required members only, the tag last.
std::string status_line(std::uint32_t pid, const std::string& extra = "") {
  return R"({"pid":)" + std::to_string(pid) +
         R"(,"state":"idle","last_sync":0,"last_synced":0,"head":1,"syncs":1,"watched":1,"unwatched":0,)"
         R"("watch_limit_reached":false,"skips":[])" +
         extra + R"(,"reply":"status"})";
}

std::uint32_t pid_of(const protocol::Reply& answer) {
  const auto* status = std::get_if<reply::Status>(&answer);
  return status == nullptr ? 0 : status->status.pid;
}

class Link : public ::testing::Test {
protected:
  TempDir m_temp;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_temp.path().string()};
};

TEST_F(Link, FailuresBeforeAnyDaemonIsReached) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string root_id;
    LinkError expected;
  };
  const auto set_user_dir = [](const std::string& dir) { ::setenv("VELTO_USER_DIR", dir.c_str(), 1); };
  const std::string dir = m_temp.path().string();
  // The path is dir + "/" + room bytes + "/" + 16 id bytes + ".sock"; it must have fewer bytes than
  // the socket address holds.
  const std::size_t room = sizeof(sockaddr_un::sun_path) - dir.size() - 23;
  const Case cases[] = {
      {"no socket file", [] {}, "root-1", {LinkError::Kind::NoDaemon, "no daemon answers"}},
      {"socket left by a stopped daemon",
       [] { fake::make_stale_socket(protocol::control_address("root-1")->value); },
       "root-1",
       {LinkError::Kind::NoDaemon, "no daemon answers"}},
      {"longest path that fits",
       [&] { set_user_dir(dir + "/" + std::string(room - 1, 'd')); },
       "abcdefghijklmnop",
       {LinkError::Kind::NoDaemon, "no daemon answers"}},
      {"path one byte too long",
       [&] { set_user_dir(dir + "/" + std::string(room, 'd')); },
       "abcdefghijklmnop",
       {LinkError::Kind::Unreachable, "cannot reach the daemon: path must be shorter than SUN_LEN"}},
      {"NUL in the path",
       [] {},
       std::string("ro\0ot", 5),
       {LinkError::Kind::Unreachable, "cannot reach the daemon: paths must not contain interior null bytes"}},
      {"root id leading out of the user directory",
       [] {},
       "../evil",
       {LinkError::Kind::Unreachable,
        "cannot reach the daemon: a root id holding \"/\" names no socket in the user directory"}},
      {"user directory is a file",
       [&] {
         fake::write_text(m_temp / "file", "");
         set_user_dir(dir + "/file");
       },
       "root-1",
       {LinkError::Kind::Unreachable, "cannot reach the daemon: Not a directory (os error 20)"}},
      // HOME + "/.local/share/velto/" + 16 id bytes + ".sock" fills the address exactly.
      {"home too long for the data folder's sockets",
       [&] {
         ::unsetenv("VELTO_USER_DIR");
         ::unsetenv("XDG_DATA_HOME");
         ::setenv("HOME",
                  (dir + "/" + std::string(sizeof(sockaddr_un::sun_path) - dir.size() - 41, 'h')).c_str(), 1);
       },
       "abcdefghijklmnop",
       {LinkError::Kind::Unreachable, "cannot reach the daemon: path must be shorter than SUN_LEN"}},
      {"no user directory",
       [] {
         ::unsetenv("VELTO_USER_DIR");
         ::unsetenv("HOME");
       },
       "root-1",
       {LinkError::Kind::Unreachable, "this platform has no daemon socket"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv restore_dir("VELTO_USER_DIR", dir);
    ScopedEnv restore_data_home("XDG_DATA_HOME",
                                std::getenv("XDG_DATA_HOME")
                                    ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                    : std::nullopt);
    ScopedEnv restore_home("HOME", std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME"))
                                                       : std::nullopt);
    c.set_up();
    const auto connection = daemon_link::connect(c.root_id);
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(), c.expected);
    const auto answer = daemon_link::ask(c.root_id, request::Status{}, k_patient);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.expected);
    const auto subscription = daemon_link::subscribe(c.root_id);
    ASSERT_FALSE(subscription.has_value());
    EXPECT_EQ(subscription.error(), c.expected);
  }
}

TEST_F(Link, AConnectionIsCloseOnExecAndWritesNothingUntilAsked) {
  FakeDaemon daemon("root-1", {{fake::read_request(), fake::write_line(status_line(1))}});
  {
    auto connection = daemon_link::connect("root-1");
    ASSERT_TRUE(connection.has_value()) << connection.error().text;
    EXPECT_NE(::fcntl(connection->fd(), F_GETFD) & FD_CLOEXEC, 0);
  }
  // The first connection closed without a byte; the daemon read nothing from it.
  const auto answer = daemon_link::ask("root-1", request::Status{}, k_patient);
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(pid_of(*answer), 1U);
  EXPECT_EQ(daemon.connections(), 2U);
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"op":"status"})"});
}

TEST_F(Link, AskGivesTheReplyToTheRequestWritten) {
  struct Case {
    protocol::Request request;
    std::string request_line;
    std::string reply_line;
  };
  // The longest reply there may be: 16 MiB with its newline.
  const std::string big_text(
      protocol::k_max_line_bytes - 1 - std::string(R"({"reply":"error","text":""})").size(), 'x');
  const Case cases[] = {
      {request::Status{}, R"({"op":"status"})", status_line(42)},
      {request::Deleted{30}, R"({"op":"deleted","days":30})", R"({"reply":"deleted","head":3,"items":[]})"},
      {request::Undelete{{"a", "b\"c"}}, R"({"op":"undelete","ids":["a","b\"c"]})",
       R"({"reply":"error","text":")" + big_text + R"("})"},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon("root-1", {FakeDaemon::answer({c.reply_line})});
    const auto answer = daemon_link::ask("root-1", c.request, k_patient);
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{c.request_line});
    if (const auto* error = std::get_if<reply::Error>(&*answer)) {
      EXPECT_EQ(error->text.size(), big_text.size());
    } else if (const auto* deleted = std::get_if<reply::Deleted>(&*answer)) {
      EXPECT_EQ(deleted->head, 3U);
    } else {
      EXPECT_EQ(pid_of(*answer), 42U);
    }
  }
}

TEST_F(Link, AskFailuresAfterTheDaemonAnswersTheCall) {
  struct Case {
    const char* name;
    fake::FakeScript script;
    std::string text;
  };
  const Case cases[] = {
      {"closes without an answer", {fake::read_request()}, "the daemon closed without an answer"},
      {"sends 16 MiB without a newline",
       {fake::read_request(), fake::write_bytes(std::string(protocol::k_max_line_bytes, ' '))},
       "the daemon sent a line too long to read"},
      {"sends a line that is not JSON",
       {fake::read_request(), fake::write_line(R"({"reply":"done",})")},
       "the daemon said something this tray cannot read: parse error at line 1, column 17: syntax error "
       "while parsing object key - unexpected "
       "'}'; expected string literal"},
      {"stops in the middle of a line",
       {fake::read_request(), fake::write_bytes(R"({"reply":"do)")},
       "the daemon said something this tray cannot read: parse error at line 1, column 13: syntax error "
       "while parsing value - invalid string: missing closing quote; last read: '\"do'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDaemon daemon("root-1", {c.script});
    const auto answer = daemon_link::ask("root-1", request::Status{}, k_patient);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (LinkError{LinkError::Kind::Unreachable, c.text}));
  }
}

TEST_F(Link, AskStopsWaitingAtTheTimeOut) {
  struct Case {
    std::chrono::milliseconds timeout;
    std::string text;
  };
  const Case cases[] = {
      {1s, "the daemon did not answer within 1 s"},
      {50ms, "the daemon did not answer within 0.05 s"},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon("root-1", {{fake::read_request(), fake::hold_open()}});
    const auto answer = daemon_link::ask("root-1", request::Status{}, c.timeout);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (LinkError{LinkError::Kind::Unreachable, c.text}));
    // The abandoned worker is still blocked on the daemon; stopping the daemon lets it end.
  }
}

TEST_F(Link, AskDoneTakesDoneOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"done", {R"({"reply":"done"})"}, std::nullopt},
      {"refused", {R"({"text":"the root is being moved","reply":"error"})"}, "the root is being moved"},
      {"another answer",
       {R"({"reply":"sign_in_link","url":"https://example.test/in"})"},
       R"(the daemon answered SignInLink { url: "https://example.test/in" })"},
      {"no answer", {}, "the daemon closed without an answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDaemon daemon("root-1", {FakeDaemon::answer(c.lines)});
    const auto done = daemon_link::ask_done("root-1", request::Pause{});
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"op":"pause"})"});
    ASSERT_EQ(done.has_value(), !c.failure.has_value());
    if (c.failure) {
      EXPECT_EQ(done.error(), *c.failure);
    }
  }
  const auto status = [] {
    FakeDaemon daemon("root-1", {FakeDaemon::answer({status_line(9)})});
    return daemon_link::ask_done("root-1", request::SyncNow{});
  }();
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().starts_with("the daemon answered Status { pid: 9, state: \"idle\""))
      << status.error();
  EXPECT_EQ(daemon_link::ask_done("root-1", request::Resume{}).error(), "no daemon answers");
}

TEST_F(Link, ASubscriptionReadsEveryLineTheDaemonStreams) {
  // Two lines in one write share a read; a line larger than the read buffer spans several.
  const std::string big =
      status_line(3, R"(,"detail":")" + std::string(3 * protocol::k_read_buffer_bytes, 'd') + "\"");
  auto daemon = std::make_unique<FakeDaemon>(
      "root-1", std::vector<fake::FakeScript>{
                    {fake::read_request(), fake::write_bytes(status_line(1) + "\n" + status_line(2) + "\n"),
                     fake::write_line(big), fake::hold_open()}});
  auto subscription = daemon_link::subscribe("root-1");
  ASSERT_TRUE(subscription.has_value()) << subscription.error().text;
  for (const std::uint32_t pid : {1U, 2U, 3U}) {
    const auto next = daemon_link::next_reply(*subscription);
    ASSERT_TRUE(next.has_value()) << next.error();
    ASSERT_TRUE(next->has_value());
    EXPECT_EQ(pid_of(**next), pid);
  }
  daemon->push(status_line(4));
  const auto pushed = daemon_link::next_reply(*subscription);
  ASSERT_TRUE(pushed.has_value() && pushed->has_value());
  EXPECT_EQ(pid_of(**pushed), 4U);
  EXPECT_EQ(daemon->requests(), std::vector<std::string>{R"({"op":"subscribe"})"});

  daemon.reset(); // the daemon stops: the stream ends
  const auto end = daemon_link::next_reply(*subscription);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_FALSE(end->has_value());
}

TEST_F(Link, SubscriptionsLeaveTheReserveOfDescriptorsToTheRest) {
  FakeDaemon daemon("root-1", {{fake::read_request(), fake::hold_open()}});
  constexpr std::uint64_t k_reserve = daemon_link::k_descriptor_reserve;
  struct Case {
    const char* name;
    // The limit as a distance above the next free descriptor; none: no limit.
    std::optional<std::uint64_t> limit_above_next;
    std::uint64_t reserve;
    bool refused;
  };
  const Case cases[] = {
      {"the next descriptor is the first of the reserve", k_reserve, k_reserve, true},
      {"the next descriptor is the last below the reserve", k_reserve + 1, k_reserve, false},
      {"a smaller reserve", 9, 8, false},
      {"a smaller reserve, reached", 8, 8, true},
      {"no limit", std::nullopt, k_reserve, false},
  };
  std::size_t subscribed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The daemon keeps its end of every earlier subscription: the next number moves up.
    const auto next = static_cast<std::uint64_t>(testing_support::lowest_free_descriptor());
    daemon_link::DescriptorRoom room{.reserve = c.reserve};
    if (c.limit_above_next) {
      room.limit = next + *c.limit_above_next;
    }
    const auto subscription = daemon_link::subscribe("root-1", room);
    if (!c.refused) {
      ASSERT_TRUE(subscription.has_value())
          << subscription.error().text << "; descriptor " << next << " is now " << what_holds(next);
      ++subscribed;
      ASSERT_TRUE(daemon.wait_for_requests(subscribed));
      continue;
    }
    ASSERT_FALSE(subscription.has_value());
    EXPECT_EQ(subscription.error(),
              (LinkError{LinkError::Kind::OutOfFiles, "the tray has no open files to spare (its limit is " +
                                                          std::to_string(*room.limit) + ")"}));
    EXPECT_EQ(static_cast<std::uint64_t>(testing_support::lowest_free_descriptor()), next)
        << "the refused descriptor is closed; descriptor " << next << " is now " << what_holds(next);
  }
  // A refused subscription never reached the daemon.
  EXPECT_EQ(daemon.connections(), subscribed);
  EXPECT_EQ(daemon.requests().size(), subscribed);
}

TEST_F(Link, NoFreeDescriptorIsTheTraysLimitNotTheDaemons) {
  // A daemon listens; no connection reaches it, as the tray's own socket fails first.
  FakeDaemon daemon("root-1", {{fake::read_request(), fake::write_line(status_line(1))}});
  // One ask while descriptors are free: a sanitized build checks the handoff's type the first time
  // through a pipe of its own, and remembers it; with no descriptor left it could not. It asks a root
  // without a daemon, so that no daemon's end of a connection closes later and frees a lower number.
  ASSERT_EQ(daemon_link::ask("root-none", request::Status{}, k_patient).error().kind,
            LinkError::Kind::NoDaemon);
  const int next = testing_support::lowest_free_descriptor();
  const LinkError expected{LinkError::Kind::OutOfFiles,
                           "the tray has no open files to spare (its limit is " + std::to_string(next) + ")"};
  // The next socket fails with "Too many open files".
  const testing_support::SoftFileLimit limit(static_cast<std::uint64_t>(next));
  EXPECT_EQ(daemon_link::connect("root-1").error(), expected);
  EXPECT_EQ(daemon_link::subscribe("root-1", daemon_link::DescriptorRoom{}).error(), expected);
  EXPECT_EQ(daemon_link::ask("root-1", request::Status{}, k_patient).error(), expected);
}

TEST(NextReply, AResetConnectionIsAFailure) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  daemon_link::Connection connection(fds[0]);
  ASSERT_TRUE(daemon_link::send(connection, request::Status{}).has_value());
  // Closing with the request unread resets the connection.
  ::close(fds[1]);
  const auto next = daemon_link::next_reply(connection);
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error(), "the daemon stopped answering: Connection reset by peer (os error 104)");
  const auto sent = daemon_link::send(connection, request::Status{});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "Broken pipe (os error 32)");
}

// Serves one connection at `path` as user and group 65534 in a child process and reports how many
// bytes it read. Only system calls after fork: the test process has other threads.
class ForeignDaemon {
public:
  static constexpr uid_t k_uid = 65534;

  explicit ForeignDaemon(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::alarm(30); // never outlive a test that went wrong
      ::close(report[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(k_uid) != 0 || ::setuid(k_uid) != 0) {
        ::_exit(2);
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(fd, 1) != 0) {
        ::_exit(3);
      }
      const char ready = 'r';
      (void)!::write(report[1], &ready, 1);
      const int connection = ::accept(fd, nullptr, nullptr);
      std::int64_t total = 0;
      char buffer[256];
      ssize_t got = 0;
      while (connection >= 0 && (got = ::read(connection, buffer, sizeof buffer)) > 0) {
        total += got;
      }
      (void)!::write(report[1], &total, sizeof total);
      ::_exit(0);
    }
    ::close(report[1]);
    m_report = report[0];
  }

  ~ForeignDaemon() {
    ::close(m_report);
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ForeignDaemon(const ForeignDaemon&) = delete;
  ForeignDaemon& operator=(const ForeignDaemon&) = delete;

  bool listening() {
    char ready = 0;
    return ::read(m_report, &ready, 1) == 1;
  }

  // Bytes the child read before the connection closed; -1 when it did not report.
  std::int64_t bytes_read() {
    std::int64_t total = -1;
    if (::read(m_report, &total, sizeof total) != sizeof total) {
      return -1;
    }
    return total;
  }

private:
  pid_t m_pid = -1;
  int m_report = -1;
};

TEST_F(Link, ADaemonOfAnotherUserIsUntrustedAndHearsNothing) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "serving a socket as another user needs root";
  }
  const auto dir = m_temp / "shared";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(m_temp.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  ASSERT_EQ(::chown(dir.c_str(), ForeignDaemon::k_uid, ForeignDaemon::k_uid), 0);
  ScopedEnv user_dir("VELTO_USER_DIR", dir.string());

  ForeignDaemon foreign(protocol::control_address("root-1")->value);
  ASSERT_TRUE(foreign.listening());
  const auto answer = daemon_link::ask("root-1", request::Status{}, k_patient);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            (LinkError{LinkError::Kind::Untrusted,
                       "a program of user 65534, not this one, answers at the daemon's address"}));
  EXPECT_EQ(foreign.bytes_read(), 0);
}

} // namespace
