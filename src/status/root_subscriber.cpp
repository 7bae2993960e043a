// A root's subscriber: keeps a subscription open to the root's daemon and stores every status it
// pushes; when no daemon answers, stores why and tries again after 1, 2, 4, 8, then 10 seconds.

#include "daemon/link.hpp"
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

void Hub::run_subscriber(std::string root_id, KeepRunning keep_running) {
  std::chrono::milliseconds delay = m_timings.first_retry;
  while (keep_running->load() && !m_threads.stopping()) {
    RootState outcome = subscribe_once(root_id, keep_running, delay);
    if (!keep_running->load() || m_threads.stopping()) {
      return;
    }
    // The clock is read outside the lock; store_state keeps the older `since` of a repeat.
    set_since(outcome, m_clock());
    if (!store_state(keep_running, std::move(outcome))) {
      return;
    }
    if (!m_threads.sleep_for(delay)) {
      return;
    }
    delay = std::min(delay * 2, m_timings.longest_retry);
  }
}

// One subscription from connecting to its end; the outcome is the failure to store. `delay` goes
// back to the first retry when a daemon that had answered stops.
RootState Hub::subscribe_once(const std::string& root_id, const KeepRunning& keep_running,
                              std::chrono::milliseconds& delay) {
  auto connection = daemon_link::subscribe(root_id);
  if (!connection) {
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
