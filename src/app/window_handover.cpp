#include "app/window_handover.hpp"

#include "platform/platform.hpp"

#include <cerrno>
#include <variant>

namespace app {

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
  for (;;) {
    auto accepted = m_socket->accept();
    if (!accepted) {
      // Nothing that fails here passes by itself (no descriptors left, say): the second launches
      // say that nobody took their request.
      m_hooks.log("window requests are no longer taken: " + accepted.error());
      return;
    }
    if (!*accepted) {
      return;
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

util::Result<void> hand_over(const std::filesystem::path& socket, const std::string& line,
                             std::chrono::milliseconds patience) {
  auto connected = platform::connect_to(socket);
  if (const auto* failure = std::get_if<platform::ConnectFailure>(&connected)) {
    if (failure->error_number == ENOENT || failure->error_number == ECONNREFUSED) {
      return util::fail("it takes no window requests (it is an older velto-tray, or one still starting)");
    }
    return util::fail("cannot reach it at " + socket.string() + ": " + failure->text);
  }
  const auto& connection = std::get<platform::Socket>(connected);
  // A tray that refuses closes at once, maybe before the request is written: the closed connection
  // then says more than the failed write, so the answer is read either way.
  const auto sent = platform::write_all(connection.fd(), line);
  const auto answer = platform::receive_line(connection, k_window_request_answer.size(), patience);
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

} // namespace

util::Result<void> hand_over_window_request(const std::filesystem::path& socket, std::string_view tab,
                                            std::chrono::milliseconds patience) {
  return hand_over(socket, window_request_line(tab), patience);
}

util::Result<void> ask_tray_to_quit(const std::filesystem::path& socket, std::chrono::milliseconds patience) {
  return hand_over(socket, quit_request_line(), patience);
}

} // namespace app
