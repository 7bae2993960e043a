// Conflict lists: fetched once for each newer conflict copy a root's recent activity shows, and
// whenever the window or a conflict action asks. The watcher sleeps until the hub changes: a newer
// conflict copy only ever arrives as a root's new status.

#include "daemon_link/link.hpp"
#include "status/condition.hpp"
#include "status/hub.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace status {

Hub::ConflictOutcome Hub::list_conflicts(std::string_view root_id) {
  auto answer = daemon_link::ask_for<protocol::reply::Conflicts>(root_id, protocol::request::Conflicts{},
                                                                 m_timings.conflicts_timeout);
  ConflictOutcome outcome =
      answer ? ConflictOutcome(std::move(answer->open)) : ConflictOutcome(util::fail(answer.error().text));
  const protocol::Time now = m_clock();

  const std::lock_guard lock(m_mutex);
  if (RootView* const view = view_locked(root_id)) {
    view->conflicts = ConflictList{now, outcome};
    changed_locked();
  }
  return outcome;
}

void Hub::watch_conflicts() {
  for (;;) {
    std::uint64_t seen = 0;
    {
      const std::lock_guard lock(m_mutex);
      if (m_stopping) {
        return;
      }
      // Taken before the pass, so that a status stored during it wakes the next wait.
      seen = m_contents.generation;
    }
    check_conflicts();
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, m_timings.conflict_interval,
                       [&] { return m_stopping || m_contents.generation != seen; });
    if (m_stopping) {
      return;
    }
  }
}

void Hub::check_conflicts() {
  std::vector<std::pair<std::string, protocol::Time>> noted;
  {
    const std::lock_guard lock(m_mutex);
    for (const RootView& view : m_contents.roots) {
      const protocol::DaemonStatus* status = answered_status(view.state);
      if (status == nullptr) {
        continue;
      }
      if (const auto newest = newest_conflict(*status); newest && *newest > view.conflict_seen) {
        noted.emplace_back(view.entry.root_id, *newest);
      }
    }
  }
  for (const auto& [root_id, time] : noted) {
    if (m_threads.stopping()) {
      return;
    }
    // Good or bad, the refresh counts as done for this time.
    static_cast<void>(list_conflicts(root_id));
    const std::lock_guard lock(m_mutex);
    if (RootView* const view = view_locked(root_id)) {
      view->conflict_seen = time;
      changed_locked();
    }
  }
}

} // namespace status
