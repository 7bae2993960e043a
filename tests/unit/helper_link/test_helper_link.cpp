// The tray's end of the window helper: lines framed and bounded, calls answered on worker threads
// that overlap, one helper at a time, and a helper that ends in order, dies or never shows.

#include "helper_link/helper_link.hpp"
#include "helper_link/line_framer.hpp"
#include "helper_link/messages.hpp"
#include "helper_link/window_host.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using helper_link::HelperLink;
using helper_link::LinkHooks;
using testing_support::eventually;
using testing_support::read_text;
using testing_support::TempDir;

// Log lines gathered from any thread.
class LogLines {
public:
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      const std::lock_guard lock(m_mutex);
      m_lines.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

TEST(WindowLinkFraming, CutsLinesAcrossReadsAndRefusesOverlongOnes) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    bool fails;
  };
  const std::vector<Case> cases = {
      {{"a\nbc\n"}, {"a", "bc"}, false},     {{"ab", "c\nd", "e\n", "\n"}, {"abc", "de", ""}, false},
      {{"12345678\n"}, {"12345678"}, false}, // exactly the bound
      {{"1234", "56789\n"}, {}, true},       // past it, across reads
      {{"ok\n123456789"}, {"ok"}, true},     // past it before the newline comes
  };
  for (const Case& c : cases) {
    helper_link::LineFramer framer(8);
    std::vector<std::string> seen;
    bool failed = false;
    for (const std::string& chunk : c.chunks) {
      auto added = framer.add(chunk, [&](std::string_view line) { seen.emplace_back(line); });
      if (!added) {
        EXPECT_EQ(added.error(), "a line longer than 8 bytes");
        failed = true;
        break;
      }
    }
    EXPECT_EQ(seen, c.lines) << c.chunks.front();
    EXPECT_EQ(failed, c.fails) << c.chunks.front();
  }
}

TEST(WindowLinkMessages, ReadsCallsAndEventsAndWritesAnswers) {
  auto call =
      helper_link::read_helper_line(R"({"call":7,"command":"act","args":{"rootId":"r","what":"pause"}})");
  ASSERT_TRUE(call);
  const auto& read_call = std::get<helper_link::PageCall>(*call);
  EXPECT_EQ(read_call.id, 7U);
  EXPECT_EQ(read_call.command, "act");
  EXPECT_EQ(read_call.arguments.dump(), R"({"rootId":"r","what":"pause"})");

  auto event = helper_link::read_helper_line(R"({"event":"ended","why":"the page's renderer crashed"})");
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<helper_link::Event>(*event).name, "ended");

  for (const char* broken : {"", "[1]", R"({"call":-1,"command":"x"})", R"({"call":1})", R"({"event":3})",
                             R"({"call":1,"call":2,"command":"x"})"}) {
    EXPECT_FALSE(helper_link::read_helper_line(broken)) << broken;
  }

  // A result is the command's JSON text, put in as it is.
  EXPECT_EQ(helper_link::answer_line(3, std::string(R"({"a":1})")), "{\"answer\":3,\"result\":{\"a\":1}}\n");
  EXPECT_EQ(helper_link::answer_line(4, std::string("null")), "{\"answer\":4,\"result\":null}\n");
  // A failure text that is not valid UTF-8 still makes a line of valid JSON.
  EXPECT_EQ(helper_link::answer_line(5, util::fail("bad \xff byte \"quoted\"")),
            "{\"answer\":5,\"error\":\"bad \xef\xbf\xbd byte \\\"quoted\\\"\"}\n");
}

// A link over a socket pair whose other end the test holds, standing in for the helper.
class LinkOverPair : public ::testing::Test {
protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    m_helper_end = pair[1];
    m_tray_end = pair[0];
  }
  void TearDown() override {
    if (m_helper_end >= 0) {
      ::close(m_helper_end);
    }
    if (m_link) {
      EXPECT_TRUE(eventually([&] { return m_ended.load(); }));
    }
  }

  void start(LinkHooks hooks) {
    hooks.log = m_log.sink();
    m_link = HelperLink::start(m_tray_end, -1, std::move(hooks), [this] { m_ended = true; });
  }

  void write(const std::string& text) const {
    ASSERT_EQ(::write(m_helper_end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line the tray wrote, within 10 s; empty at the end of the stream.
  std::string read_line() {
    for (;;) {
      if (const auto end = m_received.find('\n'); end != std::string::npos) {
        std::string line = m_received.substr(0, end);
        m_received.erase(0, end + 1);
        return line;
      }
      pollfd wait{m_helper_end, POLLIN, 0};
      if (::poll(&wait, 1, 10000) != 1) {
        return "(nothing came)";
      }
      char buffer[4096];
      const ssize_t got = ::read(m_helper_end, buffer, sizeof buffer);
      if (got <= 0) {
        return {};
      }
      m_received.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int m_helper_end = -1;
  int m_tray_end = -1;
  std::string m_received;
  LogLines m_log;
  std::atomic<bool> m_ended{false};
  std::shared_ptr<HelperLink> m_link;
};

TEST_F(LinkOverPair, CallsOverlapAndEachIsAnsweredWhenItEnds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::thread::id test_thread = std::this_thread::get_id();
  std::atomic<bool> on_test_thread{false};
  LinkHooks hooks;
  hooks.dispatch = [&](std::string_view name, const util::Json& arguments) -> util::Result<std::string> {
    on_test_thread = on_test_thread || std::this_thread::get_id() == test_thread;
    if (name == "slow") {
      released.wait();
      return std::string(R"("slow done")");
    }
    if (name == "echo") {
      return arguments.dump();
    }
    return util::fail("no command is called " + std::string(name));
  };
  start(std::move(hooks));

  // The slow call holds a worker; the two after it are answered meanwhile, in their own order.
  write(R"({"call":1,"command":"slow","args":{}})"
        "\n"
        R"({"call":2,"command":"echo","args":{"n":[1,2]}})"
        "\n");
  write(R"({"call":3,"command":"nope","args":{}})"
        "\n");
  std::vector<std::string> early = {read_line(), read_line()};
  std::sort(early.begin(), early.end());
  EXPECT_EQ(early, (std::vector<std::string>{R"({"answer":2,"result":{"n":[1,2]}})",
                                             R"({"answer":3,"error":"no command is called nope"})"}));
  release.set_value();
  EXPECT_EQ(read_line(), R"({"answer":1,"result":"slow done"})");
  EXPECT_FALSE(on_test_thread);

  // A line that is not a call or an event is logged and passed over; the link goes on.
  write("not json\n"
        R"({"call":4,"command":"echo","args":{}})"
        "\n");
  EXPECT_EQ(read_line(), R"({"answer":4,"result":{}})");
  ASSERT_EQ(m_log.lines().size(), 1U);
  EXPECT_EQ(
      m_log.lines()[0].rfind("the window's helper sent a line that is neither a call nor an event: ", 0), 0U);
}

TEST_F(LinkOverPair, CallsThatWaitOnDaemonsNeverHoldUpTheOthers) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LinkHooks hooks;
  hooks.workers = 8;
  hooks.waits_on_daemons = [](std::string_view name) { return name == "deleted"; };
  hooks.dispatch = [&](std::string_view name, const util::Json&) -> util::Result<std::string> {
    if (name == "deleted") {
      released.wait(); // a daemon that never answers, until the test ends
      return std::string("[]");
    }
    return std::string(R"("snapshot")");
  };
  start(std::move(hooks));

  // Twelve calls to a hanging daemon: every worker of theirs taken and four more waiting.
  std::string calls;
  for (int id = 1; id <= 12; ++id) {
    calls += R"({"call":)" + std::to_string(id) + R"(,"command":"deleted","args":{}})" + "\n";
  }
  const auto asked = std::chrono::steady_clock::now();
  write(calls + R"({"call":13,"command":"snapshot","args":{}})" + "\n");
  EXPECT_EQ(read_line(), R"({"answer":13,"result":"snapshot"})");
  std::cout << "snapshot answered in "
            << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count()
            << " ms behind 12 calls to a daemon that does not answer\n";
  release.set_value();
  for (int answered = 0; answered < 12; ++answered) {
    EXPECT_EQ(read_line().rfind(R"({"answer":)", 0), 0U);
  }
}

TEST_F(LinkOverPair, TheHelpersEndIsNoticedWhileACallIsStillRunning) {
  // The worker outlives this test's body: what it uses is its own copy.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto started = std::make_shared<std::atomic<bool>>(false);
  LinkHooks hooks;
  hooks.dispatch = [released, started](std::string_view, const util::Json&) -> util::Result<std::string> {
    *started = true;
    released.wait();
    return std::string("null");
  };
  start(std::move(hooks));
  write(R"({"event":"shown"})"
        "\n"
        R"({"call":1,"command":"deleted","args":{}})"
        "\n");
  ASSERT_TRUE(eventually([&] { return started->load(); }));
  ::close(m_helper_end);
  m_helper_end = -1;
  // The link ends at once, not when the call does; the late answer goes nowhere.
  ASSERT_TRUE(eventually([&] { return m_ended.load(); }));
  EXPECT_TRUE(m_link->ended());
  EXPECT_FALSE(m_link->send(helper_link::Order::Show));
  EXPECT_EQ(m_log.lines(), std::vector<std::string>{"the window's helper ended: its end of the link closed"});
  release.set_value();
}

TEST_F(LinkOverPair, AnOverlongLineClosesTheLink) {
  LinkHooks hooks;
  hooks.dispatch = [](std::string_view, const util::Json&) -> util::Result<std::string> {
    return std::string("null");
  };
  hooks.line_limit = 64;
  start(std::move(hooks));
  write(std::string(100, 'x'));
  EXPECT_EQ(read_line(), ""); // the end of the stream
  ASSERT_TRUE(eventually([&] { return m_ended.load(); }));
  EXPECT_EQ(m_log.lines().front(),
            "the window's helper sent a line longer than 64 bytes: closing the link to it");
}

// A helper played by /bin/sh: it counts its starts, notes its pid, its descriptors, the variable the
// host sets for it and every line it gets, shows its "window", makes one call, and leaves in order
// when told to close.
constexpr const char* k_fake_helper = R"sh(
echo $$ >> "$DIR/pids"
ls -l /proc/$$/fd > "$DIR/fds"
echo "$VELTO_FAKE_SETTING" > "$DIR/setting"
printf '{"event":"shown"}\n{"call":1,"command":"ping","args":{}}\n' >&3
while IFS= read -r line <&3; do
  echo "$line" >> "$DIR/lines"
  case "$line" in *'"close"'*) printf '{"event":"closed"}\n' >&3; exit 0;; esac
done
)sh";

class FakeHelper : public ::testing::Test {
protected:
  helper_link::WindowHostOptions options(const std::string& script) {
    helper_link::WindowHostOptions made;
    made.helper_program = "/bin/sh";
    made.helper_arguments = {"-c", "DIR='" + m_dir.path().string() + "'\n" + script, "fake-helper"};
    made.helper_environment = {{"VELTO_FAKE_SETTING", "set by the host"}};
    made.hooks.log = m_log.sink();
    made.hooks.dispatch = [](std::string_view name, const util::Json&) -> util::Result<std::string> {
      return std::string(name == "ping" ? R"("pong")" : R"("?")");
    };
    return made;
  }
  std::vector<pid_t> pids() const {
    std::vector<pid_t> found;
    std::istringstream lines(read_text(m_dir / "pids"));
    for (pid_t pid = 0; lines >> pid;) {
      found.push_back(pid);
    }
    return found;
  }
  std::string lines() const {
    std::error_code error;
    return std::filesystem::exists(m_dir / "lines", error) ? read_text(m_dir / "lines") : std::string();
  }

  TempDir m_dir;
  LogLines m_log;
};

TEST_F(FakeHelper, OneHelperAtATimeComesAndGoesWithItsWindow) {
  // A descriptor this process left inheritable must not reach the helper.
  testing_support::write_text(m_dir / "stray", "");
  const int stray = ::open((m_dir / "stray").c_str(), O_RDONLY);
  ASSERT_GE(stray, 0);
  helper_link::WindowHost host(options(k_fake_helper));

  // Asked from several threads at once: one helper starts, the others bring it forward.
  std::vector<std::thread> openers;
  for (int i = 0; i < 6; ++i) {
    openers.emplace_back([&] { EXPECT_TRUE(host.open()); });
  }
  for (std::thread& opener : openers) {
    opener.join();
  }
  ASSERT_TRUE(
      eventually([&] { return lines().find(R"({"answer":1,"result":"pong"})") != std::string::npos; }));
  ASSERT_TRUE(eventually([&] {
    std::istringstream text(lines());
    int shows = 0;
    for (std::string line; std::getline(text, line);) {
      shows += line == R"({"do":"show"})" ? 1 : 0;
    }
    return shows == 5;
  }));
  EXPECT_EQ(pids().size(), 1U);
  const std::string descriptors = read_text(m_dir / "fds");
  EXPECT_EQ(descriptors.find("stray"), std::string::npos) << descriptors;
  EXPECT_NE(descriptors.find(" 3 -> socket:"), std::string::npos) << descriptors;
  EXPECT_EQ(read_text(m_dir / "setting"), "set by the host\n");
  ::close(stray);

  // Closed in order: the helper leaves, is reaped, and nothing is logged.
  ASSERT_TRUE(host.close());
  ASSERT_TRUE(host.wait_until_gone(std::chrono::seconds(10)));
  EXPECT_EQ(::waitpid(pids()[0], nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(host.close().error(), "no window is open");
  EXPECT_TRUE(m_log.lines().empty()) << m_log.lines().front();

  // The next request starts a new one.
  ASSERT_TRUE(host.open());
  ASSERT_TRUE(eventually([&] { return pids().size() == 2; }));
  EXPECT_TRUE(host.running());
}

TEST_F(FakeHelper, AHelperThatDiesIsLoggedAndReplacedByTheNextRequest) {
  helper_link::WindowHost host(options(k_fake_helper));
  ASSERT_TRUE(host.open());
  ASSERT_TRUE(eventually([&] { return lines().find("pong") != std::string::npos; }));
  const pid_t first = pids().at(0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(host.wait_until_gone(std::chrono::seconds(10)));
  EXPECT_EQ(m_log.lines(),
            std::vector<std::string>{"the window's helper ended: it was killed by signal 9 (SIGKILL)"});
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1);

  ASSERT_TRUE(host.open());
  ASSERT_TRUE(eventually([&] { return pids().size() == 2; }));
}

TEST_F(FakeHelper, AHelperThatNeverShowsItsWindowIsAFailureToOpen) {
  helper_link::WindowHost host(
      options(R"sh(printf '{"event":"ended","why":"the renderer crashed (exit code 11)"}\n' >&3; exit 3)sh"));
  ASSERT_TRUE(host.open());
  ASSERT_TRUE(host.wait_until_gone(std::chrono::seconds(10)));
  EXPECT_EQ(m_log.lines(),
            std::vector<std::string>{
                "cannot open the window: the window's helper ended before its window showed: the "
                "renderer crashed (exit code 11); it exited with status 3"});
}

TEST(WindowHelperProgram, IsFoundBesideTheProgramOrInItsLibexecFolder) {
  TempDir dir;
  const auto program = dir / "bin" / "velto-tray";
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "libexec" / "velto-tray");

  auto missing = helper_link::find_helper_program(program);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot find the window's helper velto-tray-window (looked at " +
                                 (dir / "bin" / "velto-tray-window").string() + ", " +
                                 (dir / "libexec" / "velto-tray" / "velto-tray-window").string() + ")");

  testing_support::write_text(dir / "libexec" / "velto-tray" / "velto-tray-window", "");
  EXPECT_EQ(helper_link::find_helper_program(program).value(),
            dir / "libexec" / "velto-tray" / "velto-tray-window");
  testing_support::write_text(dir / "bin" / "velto-tray-window", "");
  EXPECT_EQ(helper_link::find_helper_program(program).value(), dir / "bin" / "velto-tray-window");

  auto not_started = helper_link::WindowHost({dir / "bin" / "velto-tray-window", {}, {}, {}}).open();
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error(),
            (dir / "bin" / "velto-tray-window").string() + ": Permission denied (os error 13)");
}

TEST_F(FakeHelper, ANonexistentProgramFailsToStart) {
  auto options_missing = options("");
  options_missing.helper_program = m_dir / "nothing-here";
  helper_link::WindowHost host(options_missing);
  auto opened = host.open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), (m_dir / "nothing-here").string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(host.running());
}

} // namespace
