#pragma once
// A second velto-tray of the same user hands its window request to the running tray, which opens or
// raises its window at the tab: with or without a tray host, starting the program shows the window.

#include "app/window_request.hpp"
#include "platform/local_socket.hpp"
#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace app {

struct WindowRequestHooks {
  std::function<void(const std::string& tab)> open_window;
  // Ends the tray as Quit does; called after the answer was written.
  std::function<void()> quit;
  std::function<void(const std::string& message)> log;
};

// The running tray's end: one thread takes one connection at a time, reads its request within the
// deadline and hands each accepted tab to `open_window`, and a quit request to `quit`. Refused
// requests are logged as "refused a window request: {why}" and never acted on.
class WindowRequestListener {
public:
  // Listens at `socket`; the caller holds tray.lock, so a socket left there is a dead tray's. The
  // failure is the platform's "cannot listen at {path}: {why}".
  static util::Result<std::unique_ptr<WindowRequestListener>>
  start(const std::filesystem::path& socket, WindowRequestHooks hooks, uid_t own_uid,
        std::chrono::milliseconds deadline = k_window_request_deadline);

  // Stops the thread, without waiting out a request being read, and removes the socket.
  ~WindowRequestListener();
  WindowRequestListener(const WindowRequestListener&) = delete;
  WindowRequestListener& operator=(const WindowRequestListener&) = delete;

private:
  WindowRequestListener(std::unique_ptr<platform::SocketListener> socket, WindowRequestHooks hooks,
                        uid_t own_uid, std::chrono::milliseconds deadline);
  void serve();
  void serve_one(platform::Accepted& connection);

  std::unique_ptr<platform::SocketListener> m_socket;
  WindowRequestHooks m_hooks;
  uid_t m_own_uid;
  std::chrono::milliseconds m_deadline;
  // Last, so that it starts after everything it uses is there.
  std::thread m_thread;
};

// The second launch's end: sends the request for `tab` to the tray listening at `socket` and waits at
// most `patience` for its answer (it serves one request at a time, each within its own deadline).
// The failure is why the request was not handed over.
util::Result<void> hand_over_window_request(const std::filesystem::path& socket, std::string_view tab,
                                            std::chrono::milliseconds patience = std::chrono::seconds(5));

// `velto-tray --quit`'s end: asks the tray listening at `socket` to quit, as hand_over_window_request
// asks for the window.
util::Result<void> ask_tray_to_quit(const std::filesystem::path& socket,
                                    std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace app
