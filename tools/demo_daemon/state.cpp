#include "demo_daemon/state.hpp"
#include "demo_daemon/wall_clock.hpp"

#include "demo_daemon/tree.hpp"

#include <algorithm>
#include <ctime>

namespace demo {
namespace {

// How long after recording an entry a change or metadata event for it adds nothing.
constexpr protocol::Time k_echo_seconds = 2;

// How long changes to an entry brought from the server count as coming down.
constexpr auto k_incoming_for = std::chrono::seconds(5);

} // namespace

DaemonState::DaemonState(FixedReport fixed) : m_fixed(std::move(fixed)), m_waiting(m_fixed.waiting) {}

protocol::DaemonStatus DaemonState::status() const {
  return status_and_generation().first;
}

std::pair<protocol::DaemonStatus, std::uint64_t> DaemonState::status_and_generation() const {
  std::lock_guard lock(m_mutex);
  protocol::DaemonStatus status;
  status.pid = m_fixed.pid;
  if (m_paused_since) {
    status.state = "paused";
  } else if (m_fixed.state) {
    status.state = *m_fixed.state;
    status.detail = m_fixed.detail;
  } else {
    status.state = m_progress ? "syncing" : "idle";
  }
  status.last_sync = m_last_sync;
  status.last_synced = m_last_synced;
  status.head = m_head;
  status.syncs = m_syncs;
  status.watched = m_watch.watched;
  status.unwatched = m_watch.unwatched;
  status.watch_limit_reached = m_watch.limit_reached;
  status.feed_down = m_fixed.feed_down;
  status.skips = m_fixed.skips;
  status.skips.insert(status.skips.end(), m_scan_skips.begin(), m_scan_skips.end());
  status.waiting = m_waiting;
  status.not_applied = m_fixed.not_applied;
  status.not_applied_count = std::max<std::uint64_t>(m_fixed.not_applied_count, m_fixed.not_applied.size());
  status.paused_since = m_paused_since;
  status.syncing = m_progress.has_value();
  status.progress = m_progress;
  status.recent.assign(m_recent.begin(), m_recent.end());
  status.root = m_fixed.root;
  status.root_id = m_fixed.root_id;
  status.server = m_fixed.server;
  status.version = m_fixed.version;
  status.update = m_update;
  return {std::move(status), m_generation};
}

std::uint64_t DaemonState::wait_for_change(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [&] { return m_generation != seen || m_stopping; });
  return m_generation;
}

void DaemonState::changed_locked() {
  ++m_generation;
  m_changed.notify_all();
}

bool DaemonState::already_recorded_locked(const WatchEvent& event, protocol::Time now) const {
  const bool echo = event.change == protocol::Change::Changed || event.change == protocol::Change::Metadata;
  std::vector<const protocol::Activity*> latest;
  for (const auto* list : {&m_unsent, &m_being_sent, &m_recent}) {
    for (const auto& entry : *list) {
      if (now - entry.time > k_echo_seconds) {
        break;
      }
      latest.push_back(&entry);
    }
  }
  std::stable_sort(latest.begin(), latest.end(),
                   [](const auto* left, const auto* right) { return left->time > right->time; });
  for (const auto* found : latest) {
    const auto& entry = *found;
    if (entry.path != event.path || entry.to) {
      continue;
    }
    if (entry.change == event.change && event.change != protocol::Change::Removed) {
      return true;
    }
    if (echo && entry.change != protocol::Change::Removed && entry.change != protocol::Change::Moved) {
      return true;
    }
    if (entry.change == protocol::Change::Removed) {
      return false; // a new entry after a removal is news
    }
  }
  return false;
}

void DaemonState::record(const std::vector<WatchEvent>& events, protocol::Time now) {
  if (events.empty()) {
    return;
  }
  std::lock_guard lock(m_mutex);
  const auto steady_now = std::chrono::steady_clock::now();
  std::erase_if(m_incoming,
                [&](const auto& incoming) { return steady_now - incoming.second > k_incoming_for; });
  for (const auto& event : events) {
    if (already_recorded_locked(event, now)) {
      continue;
    }
    const bool down = std::any_of(m_incoming.begin(), m_incoming.end(), [&](const auto& incoming) {
      return is_within(event.path, incoming.first);
    });
    auto& list = down ? m_recent : m_unsent;
    list.push_front(protocol::Activity{now, down ? protocol::Direction::Down : protocol::Direction::Up,
                                       event.change, event.path, event.to});
    // Beyond what is shown, older waiting changes need no record: the round sends what it finds.
    if (list.size() > k_recent_limit) {
      list.pop_back();
    }
  }
  m_round_due = true;
  m_last_change = std::chrono::steady_clock::now();
  changed_locked();
}

void DaemonState::begin_sending() {
  std::lock_guard lock(m_mutex);
  m_being_sent.insert(m_being_sent.begin(), m_unsent.begin(), m_unsent.end());
  m_unsent.clear();
}

void DaemonState::sent() {
  std::lock_guard lock(m_mutex);
  if (m_being_sent.empty()) {
    return;
  }
  m_recent.insert(m_recent.begin(), m_being_sent.begin(), m_being_sent.end());
  m_being_sent.clear();
  std::stable_sort(m_recent.begin(), m_recent.end(),
                   [](const auto& left, const auto& right) { return left.time > right.time; });
  while (m_recent.size() > k_recent_limit) {
    m_recent.pop_back();
  }
  changed_locked();
}

void DaemonState::not_sent() {
  std::lock_guard lock(m_mutex);
  m_unsent.insert(m_unsent.end(), m_being_sent.begin(), m_being_sent.end());
  m_being_sent.clear();
  while (m_unsent.size() > k_recent_limit) {
    m_unsent.pop_back();
  }
}

void DaemonState::expect_down(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_incoming.emplace_back(path, std::chrono::steady_clock::now());
}

void DaemonState::set_watch_counts(WatchCounts counts) {
  std::lock_guard lock(m_mutex);
  if (counts != m_watch) {
    m_watch = counts;
    changed_locked();
  }
}

void DaemonState::set_update(std::optional<protocol::UpdateStatus> update) {
  std::lock_guard lock(m_mutex);
  if (update != m_update) {
    m_update = std::move(update);
    changed_locked();
  }
}

void DaemonState::set_head(std::uint64_t head) {
  std::lock_guard lock(m_mutex);
  if (head != m_head) {
    m_head = head;
    changed_locked();
  }
}

void DaemonState::pause(protocol::Time now) {
  std::lock_guard lock(m_mutex);
  if (!m_paused_since) {
    m_paused_since = now;
    changed_locked();
  }
}

void DaemonState::resume() {
  std::lock_guard lock(m_mutex);
  if (m_paused_since) {
    m_paused_since.reset();
    m_round_due = true; // what changed meanwhile syncs now
    changed_locked();
  }
}

Hold DaemonState::hold_locked() const {
  if (m_paused_since) {
    return Hold::PausedByPerson;
  }
  if (m_fixed.state == "paused") {
    return Hold::PausedItself;
  }
  if (m_fixed.feed_down) {
    return Hold::ServerDown;
  }
  if (m_waiting) {
    return Hold::Waiting;
  }
  return Hold::None;
}

Hold DaemonState::hold() const {
  std::lock_guard lock(m_mutex);
  return hold_locked();
}

void DaemonState::sync_now() {
  std::lock_guard lock(m_mutex);
  m_round_due = true;
  m_round_now = true;
  m_changed.notify_all();
}

bool DaemonState::wait_for_round(std::chrono::milliseconds settle) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_stopping) {
      return false;
    }
    if (m_waiting && wall_now() >= m_waiting->until) {
      m_waiting.reset(); // the wait is over: what waited goes up now
      m_round_due = true;
      m_round_now = true;
      changed_locked();
    }
    const auto now = std::chrono::steady_clock::now();
    const Hold held = hold_locked();
    // A person's sync_now goes ahead of a wait the server set; nothing goes ahead of a pause.
    const bool may_run =
        held == Hold::None || held == Hold::ServerDown || (held == Hold::Waiting && m_round_now);
    if (m_round_due && may_run && (m_round_now || now - m_last_change >= settle)) {
      m_round_due = false;
      m_round_now = false;
      return true;
    }
    // Woken by any change; otherwise looks again when a change has settled or within a second. A
    // round that may not run yet waits for a change: its settle time may be long past.
    auto wake = now + std::chrono::seconds(1);
    if (m_round_due && !m_round_now && may_run) {
      wake = std::min(wake, m_last_change + settle);
    }
    m_changed.wait_until(lock, wake);
  }
}

bool DaemonState::pause_round(std::chrono::milliseconds duration) const {
  std::unique_lock lock(m_mutex);
  const auto until = std::chrono::steady_clock::now() + duration;
  const auto interrupted = [&] {
    const Hold held = hold_locked();
    return m_stopping || held == Hold::PausedByPerson || held == Hold::PausedItself;
  };
  return !m_changed.wait_until(lock, until, interrupted);
}

void DaemonState::set_progress(std::optional<protocol::Progress> progress) {
  std::lock_guard lock(m_mutex);
  m_progress = std::move(progress);
  changed_locked();
}

void DaemonState::set_scan_skips(std::vector<std::string> skips) {
  std::lock_guard lock(m_mutex);
  if (skips != m_scan_skips) {
    m_scan_skips = std::move(skips);
    changed_locked();
  }
}

void DaemonState::finish_round(protocol::Time now, bool completed) {
  std::lock_guard lock(m_mutex);
  m_progress.reset();
  m_last_sync = now;
  if (completed) {
    m_last_synced = now;
    ++m_syncs;
  }
  changed_locked();
}

void DaemonState::stop() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  changed_locked();
}

bool DaemonState::stopping() const {
  std::lock_guard lock(m_mutex);
  return m_stopping;
}

} // namespace demo
