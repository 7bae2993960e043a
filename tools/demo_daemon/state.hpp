#pragma once
// Everything the daemon reports, and what its threads wait on: one mutex and one condition
// variable. Nobody holds the lock during I/O; readers take copies.

#include "demo_daemon/watcher.hpp"
#include "protocol/messages.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// What stays as the daemon was started.
struct FixedReport {
  std::uint32_t pid = 0;
  std::string root;
  std::string root_id;
  std::string server;
  std::string version;
  std::optional<std::string> state; // "error", "partial" or "paused" (paused by itself)
  std::optional<std::string> detail;
  std::optional<std::string> feed_down;
  std::vector<std::string> skips;
  std::vector<protocol::NotApplied> not_applied;
  std::uint64_t not_applied_count = 0;
  std::optional<protocol::Waiting> waiting;
};

// The most recent changes kept.
inline constexpr std::size_t k_recent_limit = 100;

// Why a round may not run now, or (ServerDown) may run but not send anything up; none when it may.
enum class Hold { None, PausedByPerson, PausedItself, ServerDown, Waiting };

class DaemonState {
public:
  explicit DaemonState(FixedReport fixed);

  // The status as it stands, and the generation it belongs to.
  protocol::DaemonStatus status() const;
  std::pair<protocol::DaemonStatus, std::uint64_t> status_and_generation() const;

  // Blocks until the generation differs from `seen`, `timeout` passes or the daemon stops;
  // returns the generation then.
  std::uint64_t wait_for_change(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  // Takes changes seen at `now` and makes a round due. Changes made here wait to be sent up and
  // become recent activity (direction "up") once a round has sent them; changes that came from the
  // server (see expect_down) are recent activity at once, direction "down". A change or metadata
  // event for an entry recorded a moment ago adds nothing.
  void record(const std::vector<WatchEvent>& events, protocol::Time now);
  // Changes to `path` (or inside it) seen within a few seconds came from the server.
  void expect_down(const std::string& path);
  // A round takes the changes waiting so far before it looks at the folder; once it has sent them
  // they become recent activity (sent), and when it is cut short they wait for the next (not_sent).
  void begin_sending();
  void sent();
  void not_sent();
  void set_watch_counts(WatchCounts counts);
  void set_update(std::optional<protocol::UpdateStatus> update);
  void set_head(std::uint64_t head);

  // A person's pause (keeping the first time when already paused) and resume.
  void pause(protocol::Time now);
  void resume();
  Hold hold() const;
  // Makes a round due now, without waiting for changes to settle.
  void sync_now();

  // Blocks until a round is due (a change has been quiet for `settle`, or sync_now), no hold but
  // ServerDown stands and the daemon is not stopping; false when it stops. A wait that has run out is dropped
  // here.
  bool wait_for_round(std::chrono::milliseconds settle);
  // Sleeps up to `duration` unless a pause or a stop comes first; true when it slept it all.
  bool pause_round(std::chrono::milliseconds duration) const;
  // The round under way (none when it ended), and the skips its scan found.
  void set_progress(std::optional<protocol::Progress> progress);
  void set_scan_skips(std::vector<std::string> skips);
  // Ends a round: a completed one sets last_synced and counts in `syncs`.
  void finish_round(protocol::Time now, bool completed);

  void stop();
  bool stopping() const;

private:
  Hold hold_locked() const;
  void changed_locked();
  bool already_recorded_locked(const WatchEvent& event, protocol::Time now) const;

  const FixedReport m_fixed;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::uint64_t m_generation = 1;
  bool m_stopping = false;

  std::optional<protocol::Waiting> m_waiting;
  std::optional<protocol::Time> m_paused_since;
  std::deque<protocol::Activity> m_recent;     // newest first, as reported
  std::deque<protocol::Activity> m_unsent;     // newest first, waiting for a round
  std::deque<protocol::Activity> m_being_sent; // newest first, taken by the round under way
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> m_incoming;
  WatchCounts m_watch;
  std::vector<std::string> m_scan_skips;
  std::optional<protocol::Progress> m_progress;
  std::optional<protocol::UpdateStatus> m_update;
  std::uint64_t m_head = 0;
  std::uint64_t m_syncs = 0;
  protocol::Time m_last_sync = 0;
  protocol::Time m_last_synced = 0;

  // Round scheduling.
  bool m_round_due = true; // the first round runs at start
  bool m_round_now = false;
  std::chrono::steady_clock::time_point m_last_change{};
};

} // namespace demo
