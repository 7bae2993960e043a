#pragma once
// The hub's background threads: starting them, their sleeps (on a clock, or until a daemon's socket
// appears), and ending them all. In the tray the hub lives as long as the process; ending is for an
// owner that outlives it (the tests, a benchmark).

#include "daemon_link/link.hpp"
#include "platform/folder_watch.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

namespace status {

// The stack each hub thread gets. The system's default (8 MiB on Linux) is address space a thousand
// subscribers do not need: the deepest a subscriber's stack was seen to reach is far below this
// (bench/scale_figures.sh measures it), and a status is decoded without recursion beyond 128 levels.
inline constexpr std::size_t k_hub_thread_stack = std::size_t{256} * 1024;

// Counts the changes of each daemon socket in the user directory, so that a subscriber whose daemon
// is not running can sleep until its socket appears instead of trying on a clock.
struct SocketMark {
  std::uint64_t own = 0; // changes of this socket
  std::uint64_t all = 0; // changes that may have been any socket's (lost events, a new watch)
  bool operator==(const SocketMark&) const = default;
};

class HubThreads {
public:
  HubThreads() = default;
  // Stops and waits for every thread.
  ~HubThreads();
  HubThreads(const HubThreads&) = delete;
  HubThreads& operator=(const HubThreads&) = delete;

  // Runs `body` on a new thread with a stack of k_hub_thread_stack, kept to be waited for. Stops the
  // process with "failed to spawn thread" when none can be started. Starts nothing once stopping.
  void spawn(std::function<void()> body);

  // Waits for the threads whose body has returned (subscribers of removed roots).
  void reap();

  bool stopping() const;

  // Sleeps for `duration`, or less when stopping; false when stopping.
  bool sleep_for(std::chrono::milliseconds duration);

  // The socket events: the folder watcher says whether the user directory is watched and which
  // socket files changed in it; subscribers read a mark, try to connect, and then sleep until the
  // mark moves.
  void set_sockets_watched(bool watched);
  bool sockets_watched() const;
  void socket_changed(const std::string& file_name);
  // Any socket may have changed (events were lost, or the folder is watched anew).
  void every_socket_changed();
  SocketMark socket_mark(const std::string& file_name);
  enum class SocketWake { Changed, Quiet, Stopped };
  // Sleeps until the socket changed since `mark`, the sockets stop being watched, `keep_running`
  // turns false (see wake_all), `limit` passes or stopping.
  SocketWake wait_for_socket(const std::string& file_name, SocketMark mark, std::chrono::milliseconds limit,
                             const std::shared_ptr<std::atomic<bool>>& keep_running);
  // Wakes every sleeper to look at its condition again (a root left the registry).
  void wake_all();

  // Keeps an open subscription known, so that stopping ends a read blocked on it. False when already
  // stopping: the caller then drops the connection.
  bool watch(daemon_link::Connection& connection);
  // Forgets the subscription; call before closing it.
  void unwatch(daemon_link::Connection& connection);

  // The same for a folder watch a thread waits on: stopping ends its wait.
  bool watch(platform::FolderWatch& folder_watch);
  void unwatch(platform::FolderWatch& folder_watch);

  // Ends every sleep and open subscription, then waits for every thread to return.
  void stop();

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::uint64_t m_next_thread = 0;
  std::map<std::uint64_t, pthread_t> m_running;
  std::vector<std::uint64_t> m_finished;
  // Under m_mutex: wakes every sleeper, on the clock or on a socket.
  void wake_all_locked();

  // Each socket's sleepers wait on a condition of their own: a daemon that starts wakes its own
  // subscriber, not a thousand others.
  struct SocketEvents {
    std::uint64_t changes = 0;
    std::condition_variable wake;
  };
  bool m_sockets_watched = false;
  std::uint64_t m_every_socket_changes = 0;
  std::map<std::string, SocketEvents> m_sockets;
  std::set<daemon_link::Connection*> m_connections;
  std::set<platform::FolderWatch*> m_folder_watches;
};

} // namespace status
