// Which display servers the tray may open before Qt is loaded: the session's variables, and whether
// each named server answers, decide it; none answering is a failure with every reason.

#include "platform/session.hpp"
#include "platform/x_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::DisplayServer;
using platform::SessionVariables;
using namespace std::chrono_literals;

struct Case {
  const char* what;
  SessionVariables variables;
  // where (a socket path, or "tcp host:number") → why it does not answer, or "refused: " and the
  // server's reason
  std::map<std::string, std::string> refusals;
  std::vector<DisplayServer> reachable;
  std::string failure;
};

TEST(DisplayChoice, NamedServersThatAnswerInTheOrderQtTriesThem) {
  const std::string absent = "No such file or directory (os error 2)";
  const std::vector<Case> cases = {
      {"nothing set", {}, {}, {}, "no display to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"Wayland in the runtime folder", {"wayland-0", {}, "/run/user/5"}, {}, {DisplayServer::Wayland}, ""},
      {"Wayland by absolute path", {"/srv/w", {}, {}}, {}, {DisplayServer::Wayland}, ""},
      {"both, Wayland first",
       {"wayland-0", ":1", "/run/u"},
       {},
       {DisplayServer::Wayland, DisplayServer::X11},
       ""},
      {"a gone compositor falls back to X",
       {"wayland-0", ":1.0", "/run/u"},
       {{"/run/u/wayland-0", absent}},
       {DisplayServer::X11},
       ""},
      {"a remote X display that sets up a connection", {{}, "host:0", {}}, {}, {DisplayServer::X11}, ""},
      {"a remote X display that refuses this program",
       {{}, "host:0", {}},
       {{"tcp host:0", "refused: No protocol specified"}},
       {},
       "no display to show it on: the X display host:0 refused the connection: No protocol specified"},
      {"a remote X display that does not answer",
       {{}, "tcp/host:2.1", {}},
       {{"tcp host:2", "port 6002 of host: Connection refused (os error 111)"}},
       {},
       "no display to show it on: no X server answers for tcp/host:2.1 (port 6002 of host: Connection "
       "refused (os error 111))"},
      {"only a gone compositor",
       {"wayland-9", {}, "/run/u"},
       {{"/run/u/wayland-9", absent}},
       {},
       "no display to show it on: no Wayland compositor answers at /run/u/wayland-9 (" + absent + ")"},
      {"neither answers",
       {"wayland-9", "unix:3", "/run/u"},
       {{"/run/u/wayland-9", absent}, {"/tmp/.X11-unix/X3", absent}},
       {},
       "no display to show it on: no Wayland compositor answers at /run/u/wayland-9 (" + absent +
           "); no X server answers at /tmp/.X11-unix/X3 (" + absent + ")"},
      {"an X server that refuses this program",
       {{}, ":4", {}},
       {{"/tmp/.X11-unix/X4", "refused: Authorization required, but no authorization protocol specified"}},
       {},
       "no display to show it on: the X display :4 refused the connection: Authorization required, but no "
       "authorization protocol specified"},
      {"a display name of no known shape",
       {{}, ":1.0junk", {}},
       {},
       {},
       "no display to show it on: DISPLAY is :1.0junk, which names no X display"},
      {"an X display name without a number",
       {{}, "host:", {}},
       {},
       {},
       "no display to show it on: DISPLAY is host:, which names no X display"},
      {"a remote display with a screen", {{}, "localhost:10.0", {}}, {}, {DisplayServer::X11}, ""},
      {"a relative name without a runtime folder",
       {"wayland-0", {}, {}},
       {},
       {},
       "no display to show it on: WAYLAND_DISPLAY is wayland-0 but XDG_RUNTIME_DIR is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto probe =
        [&c](const platform::DisplayAddress& address) -> std::optional<platform::DisplayFault> {
      const auto found = c.refusals.find(address.tcp ? "tcp " + address.tcp->host + ":" + address.tcp->number
                                                     : *address.socket_path);
      if (found == c.refusals.end()) {
        return std::nullopt;
      }
      const std::string_view marker = "refused: ";
      if (found->second.starts_with(marker)) {
        return platform::DisplayFault{platform::DisplayFault::Kind::Refused,
                                      found->second.substr(marker.size())};
      }
      return platform::DisplayFault{platform::DisplayFault::Kind::NoAnswer, found->second};
    };
    const auto chosen = platform::reachable_displays(c.variables, probe);
    if (c.failure.empty()) {
      ASSERT_TRUE(chosen.has_value()) << chosen.error();
      EXPECT_EQ(*chosen, c.reachable);
    } else {
      ASSERT_FALSE(chosen.has_value());
      EXPECT_EQ(chosen.error(), c.failure);
    }
  }
}

// How each shape of X display name is reached, as Xlib reads "[protocol/]host:number[.screen]".
TEST(DisplayChoice, XDisplayNamesAsXlibReadsThem) {
  using Family = platform::XTcpDisplay::Family;
  struct NameCase {
    std::string name;
    std::optional<std::string> socket_path;
    std::optional<platform::XTcpDisplay> tcp;
    bool valid = true;
  };
  const NameCase cases[] = {
      {":0", "/tmp/.X11-unix/X0", std::nullopt},
      {"unix:3.1", "/tmp/.X11-unix/X3", std::nullopt},
      {"unix/:4", "/tmp/.X11-unix/X4", std::nullopt},
      {"unix/desk:5", "/tmp/.X11-unix/X5", std::nullopt},
      {"desk:10.0", std::nullopt, platform::XTcpDisplay{"desk", Family::Any, "10"}},
      {"tcp/desk:1", std::nullopt, platform::XTcpDisplay{"desk", Family::Any, "1"}},
      {"tcp/:2", std::nullopt, platform::XTcpDisplay{"localhost", Family::Any, "2"}},
      {"inet/192.0.2.7:0", std::nullopt, platform::XTcpDisplay{"192.0.2.7", Family::V4, "0"}},
      {"inet6/[::1]:7", std::nullopt, platform::XTcpDisplay{"::1", Family::V6, "7"}},
      {"[2001:db8::5]:0", std::nullopt, platform::XTcpDisplay{"2001:db8::5", Family::Any, "0"}},
      // A socket's full path, which only some systems know, is left to the toolkit untried.
      {"/private/tmp/launchd-1/org.xquartz:0", std::nullopt, std::nullopt},
      {"desk/tcp:0", std::nullopt, std::nullopt, false},
      {"decnet/desk:0", std::nullopt, std::nullopt, false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::NamedDisplays named = platform::named_displays({{}, c.name, {}});
    if (!c.valid) {
      EXPECT_TRUE(named.addresses.empty());
      EXPECT_EQ(named.unusable,
                std::vector<std::string>{"DISPLAY is " + c.name + ", which names no X display"});
      continue;
    }
    ASSERT_EQ(named.addresses.size(), 1U);
    EXPECT_EQ(named.addresses[0].socket_path, c.socket_path);
    EXPECT_EQ(named.addresses[0].tcp, c.tcp);
  }
}

// A socket listening at `path`, as a compositor's; -1 when it cannot be made.
int listen_at(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, 4) != 0) {
    return -1;
  }
  return listener;
}

// The real probe: a compositor must answer a round trip; once its socket is gone, it is reported
// missing.
TEST(DisplayChoice, TheSessionProbesTheRealSocket) {
  testing_support::TempDir temp;
  const std::string path = (temp / "wayland-test").string();
  const int listener = listen_at(path);
  ASSERT_GE(listener, 0);

  ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
  ::unsetenv("DISPLAY");
  // A compositor that takes the connection and never answers would hang the toolkit: passed over.
  const auto silent = platform::desktop_session(300ms);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error(), "no display to show it on: no Wayland compositor answers at " + path +
                                " (it took the connection and did not answer within 300 ms)");

  // One that answers the round trip is used.
  const std::string answering_path = (temp / "wayland-answers").string();
  const int answering = listen_at(answering_path);
  ASSERT_GE(answering, 0);
  ::setenv("WAYLAND_DISPLAY", answering_path.c_str(), 1);
  std::thread compositor([answering] {
    const int client = ::accept(answering, nullptr, nullptr);
    std::array<char, 12> request{};
    if (client >= 0 && ::read(client, request.data(), request.size()) == 12) {
      // wl_callback 2's done event, serial 1.
      const std::array<std::uint32_t, 3> done = {2, 12U << 16U, 1};
      [[maybe_unused]] const auto sent = ::send(client, done.data(), sizeof done, MSG_NOSIGNAL);
    }
    if (client >= 0) {
      ::close(client);
    }
  });
  const auto open = platform::desktop_session(5s);
  compositor.join();
  ::close(answering);
  ASSERT_TRUE(open.has_value()) << open.error();
  EXPECT_EQ(*open, std::vector<DisplayServer>{DisplayServer::Wayland});
  ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);

  ::close(listener);
  ::unlink(path.c_str());
  const auto gone = platform::desktop_session();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "no display to show it on: no Wayland compositor answers at " + path +
                              " (No such file or directory (os error 2))");
  ::unsetenv("WAYLAND_DISPLAY");
}

// An authority file's bytes: for each entry, a big-endian family, then four counted fields.
std::string authority_file(const std::vector<platform::XAuthEntry>& entries) {
  std::string bytes;
  const auto number = [&bytes](std::size_t value) {
    bytes.push_back(static_cast<char>((value >> 8U) & 0xFFU));
    bytes.push_back(static_cast<char>(value & 0xFFU));
  };
  for (const auto& entry : entries) {
    number(entry.family);
    for (const std::string* field : {&entry.address, &entry.number, &entry.name, &entry.data}) {
      number(field->size());
      bytes += *field;
    }
  }
  return bytes;
}

// A TCP socket listening at `address` on a port the system picks; -1 when it cannot be made.
int listen_tcp(const char* address, std::uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &at.sin_addr);
  socklen_t length = sizeof at;
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    return -1;
  }
  port = ntohs(at.sin_port);
  return listener;
}

// An X server over TCP for one connection: it reads the set-up request and accepts it when it
// carries `cookie`, else refuses it as a server without the client's cookie does.
class FakeTcpXServer {
public:
  FakeTcpXServer(const char* address, std::string cookie) : m_listener(listen_tcp(address, m_port)) {
    m_thread = std::thread([this, cookie = std::move(cookie)] { serve(cookie); });
  }
  ~FakeTcpXServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
  }
  FakeTcpXServer(const FakeTcpXServer&) = delete;
  FakeTcpXServer& operator=(const FakeTcpXServer&) = delete;
  bool listening() const { return m_listener >= 0; }
  std::uint16_t port() const { return m_port; }

private:
  static bool read_exactly(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t part = ::recv(fd, out.data() + got, size - got, 0);
      if (part <= 0) {
        return false;
      }
      got += static_cast<std::size_t>(part);
    }
    return true;
  }

  void serve(const std::string& cookie) {
    const int client = ::accept(m_listener, nullptr, nullptr);
    if (client < 0) {
      return;
    }
    std::string head;
    std::string rest;
    const auto little16 = [&head](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(head[at])) |
             (static_cast<std::size_t>(static_cast<unsigned char>(head[at + 1])) << 8U);
    };
    const auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
    if (read_exactly(client, head, 12) &&
        read_exactly(client, rest, padded(little16(6)) + padded(little16(8)))) {
      const std::string data = rest.substr(padded(little16(6)), little16(8));
      std::string answer;
      if (data == cookie) {
        answer = std::string("\x01\0\x0b\0\0\0\0\0", 8);
      } else {
        const std::string reason = "No protocol specified\n";
        const std::size_t units = (reason.size() + 3) / 4;
        answer = std::string(1, '\0') + static_cast<char>(reason.size()) + std::string("\x0b\0\0\0", 4) +
                 static_cast<char>(units) + '\0' + reason + std::string(units * 4 - reason.size(), '\0');
      }
      [[maybe_unused]] const auto sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    ::close(client);
  }

  std::uint16_t m_port = 0;
  int m_listener;
  std::thread m_thread;
};

// An X display on another host is tried over TCP before the toolkit is loaded: connected to at 6000
// (here: a port of the test's) plus its number, and set up with the cookie for the server's address,
// or for this host by name when it is the loopback address, as Xlib looks it up.
TEST(DisplayChoice, ARemoteXDisplayIsSetUpOverTcpWithTheCookieForItsAddress) {
  testing_support::TempDir temp;
  std::array<char, 256> host{};
  ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
  const std::string cookie = "0123456789abcdef";
  const std::string mit = "MIT-MAGIC-COOKIE-1";
  const std::string v4_other("\x7f\0\0\x02", 4);
  struct TcpCase {
    const char* what;
    const char* server_address;
    std::vector<platform::XAuthEntry> authority;
    std::string failure; // empty: the display is used
  };
  const std::string refused = "no display to show it on: the X display {display} refused the connection: No "
                              "protocol specified";
  const TcpCase cases[] = {
      {"the cookie for its address",
       "127.0.0.2",
       {{platform::k_x_family_internet, v4_other, "0", mit, cookie}},
       ""},
      {"a cookie for any host", "127.0.0.2", {{platform::k_x_family_wild, "", "0", mit, cookie}}, ""},
      {"the cookie for another display",
       "127.0.0.2",
       {{platform::k_x_family_internet, v4_other, "1", mit, cookie}},
       refused},
      {"this host's cookie for another address",
       "127.0.0.2",
       {{platform::k_x_family_local, host.data(), "0", mit, cookie}},
       refused},
      {"this host's cookie for the loopback address",
       "127.0.0.1",
       {{platform::k_x_family_local, host.data(), "0", mit, cookie}},
       ""},
      {"no authority file", "127.0.0.2", {}, refused},
  };
  testing_support::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  testing_support::ScopedEnv authority("XAUTHORITY", (temp / "Xauthority").string());
  for (const TcpCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(temp / "Xauthority");
    if (!c.authority.empty()) {
      testing_support::write_text(temp / "Xauthority", authority_file(c.authority));
    }
    FakeTcpXServer server(c.server_address, cookie);
    ASSERT_TRUE(server.listening());
    const std::string display = std::string(c.server_address) + ":0";
    testing_support::ScopedEnv display_variable("DISPLAY", display);
    const auto chosen = platform::desktop_session(5s, server.port());
    if (c.failure.empty()) {
      ASSERT_TRUE(chosen.has_value()) << chosen.error();
      EXPECT_EQ(*chosen, std::vector<DisplayServer>{DisplayServer::X11});
    } else {
      ASSERT_FALSE(chosen.has_value());
      std::string failure = c.failure;
      failure.replace(failure.find("{display}"), 9, display);
      EXPECT_EQ(chosen.error(), failure);
    }
  }

  // Nothing listens at the display's port.
  std::uint16_t closed_port = 0;
  ::close(listen_tcp("127.0.0.2", closed_port));
  testing_support::ScopedEnv display_variable("DISPLAY", "tcp/127.0.0.2:0");
  const auto nobody = platform::desktop_session(5s, closed_port);
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error(), "no display to show it on: no X server answers for tcp/127.0.0.2:0 (port " +
                                std::to_string(closed_port) +
                                " of 127.0.0.2: Connection refused (os error 111))");
}

} // namespace
