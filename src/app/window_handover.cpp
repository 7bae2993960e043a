#include "app/window_handover.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <variant>

namespace app {
namespace {

// How soon a listener out of descriptors tries again.
constexpr std::chrono::milliseconds k_accept_retry{200};

} // namespace

WindowRequestListener::WindowRequestListener(std::unique_ptr<platform::SocketListener> socket,
                                             WindowRequestHooks hooks, uid_t own_uid,
                                             std::chrono::milliseconds deadline)
    : m_socket(std::move(socket)), m_hooks(std::move(hooks)), m_own_uid(own_uid), m_deadline(deadline),
      m_thread([this] { serve(); }) {}

util::Result<std::unique_ptr<WindowRequestListener>>
WindowRequestListener::start(const std::filesystem::path& socket, WindowRequestHooks hooks, uid_t own_uid,
                             std::chrono::milliseconds deadline) {
  auto listening = platform::SocketListener::open(socket);
  if (!listening) {
    return listening.failure();
  }
  return std::unique_ptr<WindowRequestListener>(
      new WindowRequestListener(std::move(*listening), std::move(hooks), own_uid, deadline));
}

WindowRequestListener::~WindowRequestListener() {
  m_socket->stop();
  m_thread.join();
}

void WindowRequestListener::serve() {
  bool waiting = false;
  for (;;) {
    auto accepted = m_socket->accept();
    if (!accepted && accepted.error().transient) {
      // No descriptor or memory for the connection now (a thousand roots, a passing peak): it waits
      // in the socket's queue, and is taken once there is room again. Said once per spell.
      if (!waiting) {
        m_hooks.log("window requests wait: cannot take a connection now: " + accepted.error().text);
        waiting = true;
      }
      if (m_socket->pause(k_accept_retry)) {
        return;
      }
      continue;
    }
    if (!accepted) {
      m_hooks.log("window requests are no longer taken: " + accepted.error().text);
      return;
    }
    if (!*accepted) {
      return;
    }
    if (waiting) {
      m_hooks.log("window requests are taken again");
      waiting = false;
    }
    serve_one(**accepted);
  }
}

void WindowRequestListener::serve_one(platform::Accepted& connection) {
  const auto refuse = [this](const std::string& why) { m_hooks.log("refused a window request: " + why); };
  // Checked before anything is read: another user's program gets nothing but the closed connection.
  if (auto allowed = check_requester(connection.peer_uid, m_own_uid); !allowed) {
    refuse(allowed.error());
    return;
  }
  const auto read = m_socket->receive_line(connection.socket, k_window_request_limit, m_deadline);
  if (!read) {
    refuse("cannot read it: " + read.error());
    return;
  }
  if (read->end == platform::LineEnd::Stopped) {
    return;
  }
  if (read->end == platform::LineEnd::Deadline) {
    refuse("no request came within " + std::to_string(m_deadline.count()) + " ms");
    return;
  }
  const auto request = read_tray_request(read->bytes);
  if (!request) {
    refuse(request.error());
    return;
  }
  if (request->kind == TrayRequest::Kind::Quit) {
    m_hooks.log("another velto-tray asked the tray to quit");
    // Answered first: quitting removes this socket.
    static_cast<void>(platform::write_all(connection.socket.fd(), k_window_request_answer));
    m_hooks.quit();
    return;
  }
  m_hooks.log("another velto-tray asked for the window at " + request->tab);
  m_hooks.open_window(request->tab);
  // The requester may have gone meanwhile: the window opens all the same.
  static_cast<void>(platform::write_all(connection.socket.fd(), k_window_request_answer));
}

namespace {

// How often a launch looks again for the socket of a tray that is still starting.
constexpr std::chrono::milliseconds k_connect_retry{100};

// Sends the line and waits for the answer until `until` (at least a moment), all within `patience`.
util::Result<void> exchange(const platform::Socket& connection, const std::string& line,
                            std::chrono::steady_clock::time_point until, std::chrono::milliseconds patience) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // A tray that refuses closes at once, maybe before the request is written: the closed connection
  // then says more than the failed write, so the answer is read either way.
  const auto sent = platform::write_all(connection.fd(), line);
  const auto answer =
      platform::receive_line(connection, k_window_request_answer.size(), std::max(left, k_connect_retry));
  if (!answer) {
    return util::fail(sent ? "cannot read its answer: " + answer.error()
                           : "cannot send the request: " + sent.error());
  }
  if (answer->end == platform::LineEnd::Deadline) {
    return util::fail("it did not answer within " + std::to_string(patience.count()) + " ms");
  }
  if (answer->bytes != k_window_request_answer) {
    return util::fail("it refused the request (its log says why)");
  }
  return {};
}

util::Result<void> hand_over(const std::filesystem::path& socket, const std::string& line,
                             std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto connected = platform::connect_to(socket);
    if (const auto* failure = std::get_if<platform::ConnectFailure>(&connected)) {
      // The lock says a tray runs: one that is still starting listens within moments.
      const bool nobody_listens = failure->error_number == ENOENT || failure->error_number == ECONNREFUSED;
      if (nobody_listens && std::chrono::steady_clock::now() + k_connect_retry < until) {
        std::this_thread::sleep_for(k_connect_retry);
        continue;
      }
      if (nobody_listens) {
        return util::fail("it takes no window requests (it is an older velto-tray, or one still starting)");
      }
      return util::fail("cannot reach it at " + socket.string() + ": " + failure->text);
    }
    return exchange(std::get<platform::Socket>(connected), line, until, patience);
  }
}

} // namespace

util::Result<void> hand_over_window_request(const std::filesystem::path& socket, std::string_view tab,
                                            std::chrono::milliseconds patience) {
  return hand_over(socket, window_request_line(tab), patience);
}

util::Result<void> ask_tray_to_quit(const std::filesystem::path& socket, std::chrono::milliseconds patience) {
  return hand_over(socket, quit_request_line(), patience);
}

} // namespace app
