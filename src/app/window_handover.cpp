#include "app/window_handover.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// How soon a listener out of descriptors tries again.
constexpr std::chrono::milliseconds k_accept_retry{200};

} // namespace

// A connection taken whose request is being read.
struct WindowRequestListener::Held {
  platform::Socket socket;
  Clock::time_point until; // its deadline
  platform::LineRead line;
  bool done = false;
};

// What the serving thread keeps between its waits.
struct WindowRequestListener::Serving {
  // Oldest first: with one deadline for all, the first also to run out of time.
  std::deque<Held> held;
  // While connections cannot be taken (no descriptors for now): when to try again.
  std::optional<Clock::time_point> accept_again;
  // Whether the oldest were closed to make room since the listener last held none.
  bool crowded = false;
};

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

// One wait for everything at once, on this one thread: a connection that says nothing holds its own
// slot until its deadline and nobody else's turn. An idle listener sleeps without a time limit.
void WindowRequestListener::serve() {
  Serving serving;
  for (;;) {
    const auto now = Clock::now();
    for (; !serving.held.empty() && serving.held.front().until <= now; serving.held.pop_front()) {
      refuse("no request came within " + std::to_string(m_deadline.count()) + " ms");
    }
    if (serving.held.empty()) {
      serving.crowded = false;
    }
    std::optional<Clock::time_point> wake_at;
    if (!serving.held.empty()) {
      wake_at = serving.held.front().until;
    }
    const bool pausing = serving.accept_again && *serving.accept_again > now;
    if (pausing && (!wake_at || *serving.accept_again < *wake_at)) {
      wake_at = serving.accept_again;
    }
    std::optional<std::chrono::milliseconds> limit;
    if (wake_at) {
      limit = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now);
    }
    std::vector<const platform::Socket*> sockets;
    for (const Held& connection : serving.held) {
      sockets.push_back(&connection.socket);
    }
    const auto wake = m_socket->wait(
        sockets, pausing ? platform::NewConnections::Ignored : platform::NewConnections::Watched, limit);
    if (!wake) {
      m_hooks.log("window requests are no longer taken: " + wake.error());
      return;
    }
    if (wake->stopped) {
      return;
    }
    // In the order they were taken: of two launches at once, the later one's tab is the one shown.
    for (const std::size_t index : wake->readable) {
      Held& connection = serving.held[index];
      connection.done = read_from(connection);
    }
    std::erase_if(serving.held, [](const Held& connection) { return connection.done; });
    if (wake->connection_waiting && !take_connections(serving)) {
      return;
    }
  }
}

bool WindowRequestListener::take_connections(Serving& serving) {
  // A bounded batch, so that a stream of new connections never keeps the held ones from being read.
  for (std::size_t taken = 0; taken < k_window_requests_held; ++taken) {
    auto accepted = m_socket->accept();
    if (!accepted && accepted.error().transient) {
      // No descriptor or memory for the connection now (a thousand roots, a passing peak): it waits
      // in the socket's queue, and is taken once there is room again. Said once per spell.
      if (!serving.accept_again) {
        m_hooks.log("window requests wait: cannot take a connection now: " + accepted.error().text);
      }
      serving.accept_again = Clock::now() + k_accept_retry;
      return true;
    }
    if (!accepted) {
      m_hooks.log("window requests are no longer taken: " + accepted.error().text);
      return false;
    }
    if (!*accepted) {
      return true;
    }
    if (serving.accept_again) {
      m_hooks.log("window requests are taken again");
      serving.accept_again.reset();
    }
    admit(serving, std::move(**accepted));
  }
  return true;
}

void WindowRequestListener::admit(Serving& serving, platform::Accepted connection) {
  // Checked before anything is read: another user's program gets nothing but the closed connection,
  // and holds no place among those waiting.
  if (auto allowed = check_requester(connection.peer_uid, m_own_uid); !allowed) {
    refuse(allowed.error());
    return;
  }
  if (serving.held.size() >= k_window_requests_held) {
    // The newest is kept: a launch writes its request as soon as it is connected, so a crowd of
    // connections that say nothing can only ever delay it, never shut it out.
    if (!serving.crowded) {
      m_hooks.log("more than " + std::to_string(k_window_requests_held) +
                  " window requests at once: the oldest are closed to take the newest");
      serving.crowded = true;
    }
    serving.held.pop_front();
  }
  Held& held = serving.held.emplace_back(Held{std::move(connection.socket), Clock::now() + m_deadline, {}});
  // Its request is most often there already.
  if (read_from(held)) {
    serving.held.pop_back();
  }
}

bool WindowRequestListener::read_from(Held& connection) {
  const auto ended = platform::continue_line(connection.socket, k_window_request_limit, connection.line);
  if (!ended) {
    refuse("cannot read it: " + ended.error());
    return true;
  }
  if (*ended) {
    act_on(connection);
  }
  return *ended;
}

void WindowRequestListener::act_on(Held& connection) {
  const auto request = read_tray_request(connection.line.bytes);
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
  m_hooks.log("another velto-tray asked for the window at " + std::string(protocol::tab_name(request->tab)));
  m_hooks.open_window(request->tab);
  // The requester may have gone meanwhile: the window opens all the same.
  static_cast<void>(platform::write_all(connection.socket.fd(), k_window_request_answer));
}

void WindowRequestListener::refuse(const std::string& why) {
  m_hooks.log("refused a window request: " + why);
}

namespace {

// How often a launch looks again for the socket of a tray that is still starting.
constexpr std::chrono::milliseconds k_connect_retry{100};

// Sends the line and waits for the answer until `until` (at least a moment), all within `patience`.
util::Result<void> exchange(const platform::Socket& connection, const std::string& line,
                            std::chrono::steady_clock::time_point until, std::chrono::milliseconds patience) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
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

util::Result<void> hand_over_window_request(const std::filesystem::path& socket, protocol::Tab tab,
                                            std::chrono::milliseconds patience) {
  return hand_over(socket, window_request_line(tab), patience);
}

util::Result<void> ask_tray_to_quit(const std::filesystem::path& socket, std::chrono::milliseconds patience) {
  return hand_over(socket, quit_request_line(), patience);
}

} // namespace app
