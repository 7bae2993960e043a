#pragma once
// The hub's background threads: starting them, their sleeps, and ending them all. In the tray the
// hub lives as long as the process; ending is for an owner that outlives it (the tests, a benchmark).

#include "daemon/link.hpp"
#include "platform/folder_watch.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace status {

class HubThreads {
public:
  HubThreads() = default;
  // Stops and waits for every thread.
  ~HubThreads();
  HubThreads(const HubThreads&) = delete;
  HubThreads& operator=(const HubThreads&) = delete;

  // Runs `body` on a new thread, kept to be waited for. Stops the process with "failed to spawn
  // thread" when none can be started. Starts nothing once stopping.
  void spawn(std::function<void()> body);

  // Waits for the threads whose body has returned (subscribers of removed roots).
  void reap();

  bool stopping() const;

  // Sleeps for `duration`, or less when stopping; false when stopping.
  bool sleep_for(std::chrono::milliseconds duration);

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
  std::map<std::thread::id, std::thread> m_running;
  std::vector<std::thread::id> m_finished;
  std::set<daemon_link::Connection*> m_connections;
  std::set<platform::FolderWatch*> m_folder_watches;
};

} // namespace status
