#pragma once
// The desktop session a tray icon needs: which display servers this process can reach.

#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DisplayServer { Wayland, X11 };

// The session's variables, each absent when unset or empty.
struct SessionVariables {
  std::optional<std::string> wayland_display; // WAYLAND_DISPLAY
  std::optional<std::string> display;         // DISPLAY
  std::optional<std::string> runtime_dir;     // XDG_RUNTIME_DIR
};

// An X display reached over TCP ("host:0", "tcp/host:0", "inet6/[::1]:0"): its host's name or
// address, the address families its protocol allows, and the display's number, which the server's
// port is 6000 more than.
struct XTcpDisplay {
  enum class Family { Any, V4, V6 };
  std::string host;
  Family family = Family::Any;
  std::string number;
  bool operator==(const XTcpDisplay&) const = default;
};

// Where a display server listens, as its clients find it: the path of a local socket, an X display
// over TCP, or neither when it is reached some other way, which cannot be tried beforehand.
struct DisplayAddress {
  DisplayServer server = DisplayServer::X11;
  std::optional<std::string> socket_path;
  std::optional<XTcpDisplay> tcp;
  std::string name; // as the variable names it: ":1", "wayland-0"
};

// The servers the variables name, Wayland first, as Qt tries them; a name that cannot be resolved
// to an address (a relative WAYLAND_DISPLAY without XDG_RUNTIME_DIR) is left out with the reason.
struct NamedDisplays {
  std::vector<DisplayAddress> addresses;
  std::vector<std::string> unusable;
};
NamedDisplays named_displays(const SessionVariables& variables);

// What trying a display's socket found wrong: nothing accepts there (the system error), or the server
// answered and refused this program (its reason: an X server without our cookie, say).
struct DisplayFault {
  enum class Kind { NoAnswer, Refused };
  Kind kind = Kind::NoAnswer;
  std::string why;
};
// Tries a display at its socket path or over TCP; none when it can be used.
using SocketProbe = std::function<std::optional<DisplayFault>(const DisplayAddress& address)>;

// The servers that answer (or cannot be tried), in the order to use them; when none does, why not,
// as "no display to show it on: {each reason}". Checked before the toolkit is loaded, which would
// print the X library's lines and end the process instead of failing.
util::Result<std::vector<DisplayServer>> reachable_displays(const SessionVariables& variables,
                                                            const SocketProbe& probe);

// How long a display server that took the connection may take to answer its first request; and, for
// an X display over TCP, how long finding its host and connecting to it may take.
inline constexpr std::chrono::milliseconds k_display_answer_limit{5000};

// The port of X display 0 over TCP; display N listens N above it.
inline constexpr std::uint16_t k_x_tcp_port_base = 6000;

// reachable_displays for this process's environment and real sockets: an X display must set up a
// connection as Xlib would ask it, with this user's cookie for it (over TCP, the cookie for the
// server's address), and a Wayland compositor must answer a round trip, each within
// `answer_limit`; one that does not is passed over for the next.
util::Result<std::vector<DisplayServer>>
desktop_session(std::chrono::milliseconds answer_limit = k_display_answer_limit,
                std::uint16_t x_tcp_port_base = k_x_tcp_port_base);

} // namespace platform
