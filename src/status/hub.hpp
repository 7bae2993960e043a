#pragma once
// The hub: the tray's one store of every root's state, with the window's tab request and notice.
// Background threads keep it current: a registry watcher, one subscriber per root and a conflict
// watcher. One mutex guards all of it; nobody holds it during I/O or formatting, and readers work
// on copies.

#include "protocol/messages.hpp"
#include "status/hub_threads.hpp"
#include "status/root_view.hpp"
#include "status/time_words.hpp"
#include "util/result.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace status {

// The window tab last asked for; the sequence counts the requests.
struct TabRequest {
  std::uint64_t sequence = 0;
  std::string name;
};

// The last notice posted for the window; the sequence counts the notices.
struct Notice {
  std::uint64_t sequence = 0;
  std::string text;
};

// Everything in the hub at one instant.
struct HubCopy {
  // One per root the registry lists, in the order in which they first appeared.
  std::vector<RootView> roots;
  TabRequest tab;
  Notice notice;
  // Where the registry was last read from; none without a home directory.
  std::optional<std::filesystem::path> registry_path;
  // Why the registry could not be read the last time; none after a good read.
  std::optional<std::string> registry_error;
  std::uint64_t generation = 0;
};

// The hub's intervals and time-outs; tests shorten them.
struct HubTimings {
  // How often the registry is re-read where its folder cannot be watched for changes (and the watch
  // tried again).
  std::chrono::milliseconds registry_interval{3000};
  // How often it is re-read anyway while the folder is watched: a net for a change the watch missed,
  // rare enough that an idle tray is not woken for it every minute.
  std::chrono::milliseconds registry_safety_interval{300000};
  // The longest the conflict watcher sleeps without a change of the hub; every new status wakes it.
  std::chrono::milliseconds conflict_interval{600000};
  // A subscriber's first retry delay, doubled after each failed attempt up to the longest.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds longest_retry{10000};
  // How often a subscriber whose daemon is not running tries anyway while the user directory is
  // watched for its socket: a net for an event the watch missed.
  std::chrono::milliseconds socket_safety_interval{300000};
  std::chrono::milliseconds conflicts_timeout{60000};
};

class Hub {
public:
  using Clock = std::function<protocol::Time()>;
  using Log = std::function<void(const std::string&)>;
  using ConflictOutcome = util::Result<std::vector<protocol::OpenConflict>>;

  // A hub with no roots and no threads yet. `clock` gives the times stored in states and lists;
  // `log` takes what the hub has to tell the person who reads the log (none: nothing is logged).
  explicit Hub(HubTimings timings = {}, Clock clock = unix_now, Log log = {});
  // Ends the hub's threads first (see stop).
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Starts the registry watcher and the conflict watcher; the registry watcher starts a subscriber
  // per root. The registry watcher re-reads roots.json as soon as it is replaced or written (the
  // user directory is watched), at least every registry_safety_interval, and every
  // registry_interval where the folder cannot be watched. The conflict watcher wakes on the hub's
  // changes. Call once.
  void start();

  // Ends every thread of the hub and waits for them: sleeps end, open subscriptions are shut down.
  // A conflict list being fetched is waited for (at most its time-out). The tray never calls this.
  void stop();

  // A deep copy of everything at one instant.
  HubCopy copy() const;

  // Returns the generation once it differs from `seen`, or when `limit` has passed.
  std::uint64_t wait_for_change(std::uint64_t seen, std::chrono::milliseconds limit) const;

  // Counts a change without changing anything, so that every waiter wakes and looks again: for
  // what readers show or act on from outside the hub (the menu closed, the program file replaced).
  void wake_readers();

  // Asks the window to show a tab: the tab sequence counts up even for the same name.
  void set_tab(std::string name);

  // Posts a notice for the window: the notice sequence counts up even for the same text.
  void set_notice(std::string text);

  // Stores the state of the root whose view holds `keep_running`, with the folder check it calls
  // for (folder_check_for, made before the lock is taken). A failure equal in kind and message to
  // the stored one keeps the stored `since`, and is no change when the folder check found the same:
  // the generation stays and nobody wakes. False, storing nothing, when the root has left the
  // registry: its subscriber then ends.
  bool store_state(const KeepRunning& keep_running, RootState state);

  // Asks the root's daemon for its open conflicts (without the lock) and stores the outcome, with
  // the time, in the root's view if it still has one. The failure is the text to show.
  ConflictOutcome list_conflicts(std::string_view root_id);

  // One pass of the registry watcher: reads the registry, updates the roots, makes the folder check
  // anew for each root whose daemon does not answer, starts a subscriber for each new root. A root id listed
  // more than once counts by its first entry; the others are skipped and logged once.
  void read_registry();

  // One pass of the conflict watcher: fetches the conflict list of each answered root whose recent
  // activity shows a conflict copy newer than the last one seen. The watcher thread runs it after
  // every change of the hub.
  void check_conflicts();

private:
  // Under m_mutex: count the change and wake the waiters.
  void changed_locked();
  // The registry entry of the root whose view holds `keep_running`; none once it has left.
  std::optional<registry::RootEntry> entry_of(const KeepRunning& keep_running);
  // Under m_mutex: the view that holds `keep_running`; none once the root has left (its flag is
  // cleared under the lock).
  RootView* view_locked(const KeepRunning& keep_running);
  // Under m_mutex: the view of `root_id`; none when the registry does not list it.
  RootView* view_locked(std::string_view root_id);
  // The folder check made anew, without the lock, for each root of `registry` whose daemon does not
  // answer, with the entry it was made for.
  struct CheckedFolder {
    registry::RootEntry entry;
    std::optional<Problem> problem;
  };
  std::vector<CheckedFolder> check_failed_folders(const registry::Registry& registry);
  void watch_registry();
  void watch_conflicts();
  void run_subscriber(const std::string& root_id, const KeepRunning& keep_running);
  RootState subscribe_once(const std::string& root_id, const KeepRunning& keep_running,
                           std::chrono::milliseconds& delay, bool& nobody_listens);

  const HubTimings m_timings;
  const Clock m_clock;
  const Log m_log;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  // Everything a reader sees, kept as the copy it is handed, so that a new field is added once.
  HubCopy m_contents;
  // Set by stop(): ends the conflict watcher's wait.
  bool m_stopping = false;
  // Root ids the registry lists more than once, as last logged.
  std::vector<std::string> m_repeated_ids;

  // Last, so that it is destroyed first (its threads use everything above).
  HubThreads m_threads;
};

} // namespace status
