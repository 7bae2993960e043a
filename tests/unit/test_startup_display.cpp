// Which display servers the tray may open before Qt is loaded: the session's variables, and whether
// each named server answers, decide it; none answering is a failure with every reason.

#include "platform/session.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::DisplayServer;
using platform::SessionVariables;
using namespace std::chrono_literals;

struct Case {
  const char* what;
  SessionVariables variables;
  // socket path → why it does not answer, or "refused: " and the server's reason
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
      {"a remote X display cannot be tried first", {{}, "host:0", {}}, {}, {DisplayServer::X11}, ""},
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
      {"a display name of no known shape", {{}, ":1.0junk", {}}, {}, {},
       "no display to show it on: DISPLAY is :1.0junk, which names no X display"},
      {"an X display name without a number", {{}, "host:", {}}, {}, {},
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
    const auto probe = [&c](const platform::DisplayAddress& address) -> std::optional<platform::DisplayFault> {
      const auto found = c.refusals.find(*address.socket_path);
      if (found == c.refusals.end()) {
        return std::nullopt;
      }
      const std::string_view marker = "refused: ";
      if (found->second.starts_with(marker)) {
        return platform::DisplayFault{platform::DisplayFault::Kind::Refused, found->second.substr(marker.size())};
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

} // namespace
