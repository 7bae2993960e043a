// A root's subscriber: keeps a subscription open to the root's daemon and stores every status it
// pushes; when no daemon answers, stores why and tries again after 1, 2, 4, 8, then 10 seconds.
// Where nobody listens at the daemon's socket and the user directory is watched, it tries again as
// soon as the socket appears or is replaced, and after 8 s waits for that alone: a stopped daemon
// costs an idle tray nothing.

#include "daemon_link/link.hpp"
#include "protocol/local.hpp"
#include "status/hub.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace status {
namespace {

void set_since(RootState& state, protocol::Time since) {
  std::visit(
      [&](auto& variant) {
        if constexpr (requires { variant.since; }) {
          variant.since = since;
        }
      },
      state);
}

} // namespace

void Hub::run_subscriber(const std::string& root_id, const KeepRunning& keep_running) {
  const std::string socket = protocol::socket_file_name(root_id);
  std::chrono::milliseconds delay = m_timings.first_retry;
  while (keep_running->load() && !m_threads.stopping()) {
    // Marked before connecting, so that a socket made after a failed try is never missed.
    const SocketMark mark = m_threads.socket_mark(socket);
    bool nobody_listens = false;
    RootState outcome = subscribe_once(root_id, keep_running, delay, nobody_listens);
    if (!keep_running->load() || m_threads.stopping()) {
      return;
    }
    // The clock is read outside the lock; store_state keeps the older `since` of a repeat.
    set_since(outcome, m_clock());
    if (!store_state(keep_running, std::move(outcome))) {
      return;
    }
    if (nobody_listens && m_threads.sockets_watched()) {
      // The first retries stay, for a daemon between making its socket and listening on it.
      const auto limit = delay < m_timings.longest_retry ? delay : m_timings.socket_safety_interval;
      const auto wake = m_threads.wait_for_socket(socket, mark, limit, keep_running);
      if (wake == HubThreads::SocketWake::Stopped) {
        return;
      }
      if (wake == HubThreads::SocketWake::Changed) {
        delay = m_timings.first_retry;
        continue;
      }
    } else if (!m_threads.sleep_for(delay)) {
      return;
    }
    delay = std::min(delay * 2, m_timings.longest_retry);
  }
}

// One subscription from connecting to its end; the outcome is the failure to store. `delay` goes
// back to the first retry when a daemon that had answered stops; `nobody_listens` tells that no
// daemon listened at the socket at all.
RootState Hub::subscribe_once(const std::string& root_id, const KeepRunning& keep_running,
                              std::chrono::milliseconds& delay, bool& nobody_listens) {
  auto connection = daemon_link::subscribe(root_id);
  if (!connection) {
    nobody_listens = connection.error().kind == daemon_link::LinkError::Kind::NoDaemon;
    return failed_state(connection.error(), 0);
  }
  if (!m_threads.watch(*connection)) {
    return Unreachable{}; // stopping: the caller stores nothing
  }
  bool answered = false;
  RootState outcome;
  for (;;) {
    auto next = daemon_link::next_reply(*connection);
    if (!next) {
      if (answered) {
        delay = m_timings.first_retry;
        outcome = NoDaemon{0, next.error()};
      } else {
        outcome = Unreachable{0, next.error()};
      }
      break;
    }
    if (!next->has_value()) {
      if (answered) {
        delay = m_timings.first_retry;
        outcome = NoDaemon{0, "the daemon stopped"};
      } else {
        outcome = Unreachable{0, "the daemon closed without saying anything"};
      }
      break;
    }
    protocol::Reply& reply = **next;
    if (auto* status = std::get_if<protocol::reply::Status>(&reply)) {
      // Nothing is stored once the root has left the registry; the subscriber ends then.
      if (!store_state(keep_running, Answered{std::move(status->status)})) {
        break;
      }
      answered = true;
    } else if (const auto* error = std::get_if<protocol::reply::Error>(&reply)) {
      outcome = Unreachable{0, error->text};
      break;
    }
    // Any other reply is not meant for a subscription: read on.
  }
  m_threads.unwatch(*connection);
  return outcome;
}

} // namespace status
