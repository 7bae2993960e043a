#pragma once
// What a later velto-tray of the same user sends the running tray: one line, "open TAB" and a newline
// so that the running one opens its window, or "quit" and a newline (`velto-tray --quit`), answered
// "ok" and a newline, or refused by closing the connection without an answer.

#include "protocol/tab.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace app {

// The socket in the user directory where the running tray takes window requests. Not "tray.sock":
// each daemon's socket there is named after its root id and ".sock", and a root id may be "tray".
inline constexpr std::string_view k_window_request_socket = "tray.socket";
// A request's bytes, its newline included, number at most this.
inline constexpr std::size_t k_window_request_limit = 256;
// The running tray waits this long for a request once a connection is made.
inline constexpr std::chrono::milliseconds k_window_request_deadline{2000};
inline constexpr std::string_view k_window_request_answer = "ok\n";

// "open TAB" and a newline.
std::string window_request_line(protocol::Tab tab);
// "quit" and a newline.
std::string quit_request_line();

// What a request asks of the running tray.
struct TrayRequest {
  enum class Kind { OpenWindow, Quit };
  Kind kind = Kind::OpenWindow;
  protocol::Tab tab = protocol::Tab::Status; // the window's tab, for OpenWindow
  bool operator==(const TrayRequest&) const = default;
};

// Only a program of the tray's own user may ask for its window; why one of another user (or one
// whose user could not be told: `peer_uid` is then the reason) is refused.
util::Result<void> check_requester(const util::Result<uid_t>& peer_uid, uid_t own_uid);

// What a request asks for: "open" alone (the window at status), "open TAB" with one of the six tabs,
// or "quit", ended by one newline. `bytes` is what came, up to its first newline, and at most
// k_window_request_limit bytes. Otherwise why it is refused, quoting the request with its control
// characters escaped.
util::Result<TrayRequest> read_tray_request(std::string_view bytes);

} // namespace app
