#pragma once
// A second velto-tray of the same user hands its window request to the running tray, which opens or
// raises its window at the tab: with or without a tray host, starting the program shows the window.

#include "app/tray_request.hpp"
#include "platform/local_socket.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace app {

// The most connections the listener holds at once while their requests come: a burst of them costs at
// most this many descriptors.
inline constexpr std::size_t k_window_requests_held = 64;

struct WindowRequestHooks {
  std::function<void(protocol::Tab tab)> open_window;
  // Ends the tray as Quit does; called after the answer was written.
  std::function<void()> quit;
  std::function<void(const std::string& message)> log;
};

// The running tray's end: one thread holds up to k_window_requests_held connections at once, each
// until its request came or `deadline` passed since it was taken, so that none waits on another;
// past that many, the one held longest is closed for the newest. Each accepted tab goes to
// `open_window`, a quit request to `quit`. Refused requests are logged as "refused a window request:
// {why}" and never acted on.
class WindowRequestListener {
public:
  // Listens at `socket`; the caller holds tray.lock, so a socket left there is a dead tray's. The
  // failure is the platform's "cannot listen at {path}: {why}".
  static util::Result<std::unique_ptr<WindowRequestListener>>
  start(const std::filesystem::path& socket, WindowRequestHooks hooks, uid_t own_uid,
        std::chrono::milliseconds deadline = k_window_request_deadline);

  // Stops the thread, without waiting out the requests being read, and removes the socket (unless
  // another has taken its name).
  ~WindowRequestListener();
  WindowRequestListener(const WindowRequestListener&) = delete;
  WindowRequestListener& operator=(const WindowRequestListener&) = delete;

  // The socket file it made: whether the path still names it.
  const std::optional<platform::FileIdentity>& socket_file() const { return m_socket->socket_file(); }

private:
  struct Held;
  struct Serving;

  WindowRequestListener(std::unique_ptr<platform::SocketListener> socket, WindowRequestHooks hooks,
                        uid_t own_uid, std::chrono::milliseconds deadline);
  void serve();
  // Takes the connections that wait; false when no more can ever be taken.
  bool take_connections(Serving& serving);
  void admit(Serving& serving, platform::Accepted connection);
  // Reads what came on `connection`; true once it is done with (answered or refused).
  bool read_from(Held& connection);
  void act_on(Held& connection);
  void refuse(const std::string& why);

  std::unique_ptr<platform::SocketListener> m_socket;
  WindowRequestHooks m_hooks;
  uid_t m_own_uid;
  std::chrono::milliseconds m_deadline;
  // Last, so that it starts after everything it uses is there.
  std::thread m_thread;
};

// The second launch's end: sends the request for `tab` to the tray listening at `socket` and waits at
// most `patience` for its answer. The failure is why the request was not handed over.
util::Result<void> hand_over_window_request(const std::filesystem::path& socket, protocol::Tab tab,
                                            std::chrono::milliseconds patience = std::chrono::seconds(5));

// `velto-tray --quit`'s end: asks the tray listening at `socket` to quit, as hand_over_window_request
// asks for the window.
util::Result<void> ask_tray_to_quit(const std::filesystem::path& socket,
                                    std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace app
