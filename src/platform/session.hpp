#pragma once
// The desktop session a tray icon needs: which display servers this process can reach.

#include "util/result.hpp"

#include <chrono>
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

// Where a display server listens, as its clients find it: the path of a local socket, or nothing
// when it is reached otherwise (an X display on another host), which cannot be tried beforehand.
struct DisplayAddress {
  DisplayServer server = DisplayServer::X11;
  std::optional<std::string> socket_path;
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
// Tries a display at its socket path; none when it can be used.
using SocketProbe = std::function<std::optional<DisplayFault>(const DisplayAddress& address)>;

// The servers that answer (or cannot be tried), in the order to use them; when none does, why not,
// as "no display to show it on: {each reason}". Checked before the toolkit is loaded, which would
// print the X library's lines and end the process instead of failing.
util::Result<std::vector<DisplayServer>> reachable_displays(const SessionVariables& variables,
                                                            const SocketProbe& probe);

// How long a display server that took the connection may take to answer its first request.
inline constexpr std::chrono::milliseconds k_display_answer_limit{5000};

// reachable_displays for this process's environment and real sockets: an X display must set up a
// connection as Xlib would ask it, with this user's cookie for it, and a Wayland compositor must
// answer a round trip, each within `answer_limit`; one that does not is passed over for the next.
util::Result<std::vector<DisplayServer>> desktop_session(std::chrono::milliseconds answer_limit = k_display_answer_limit);

} // namespace platform
