#include "status/hub_threads.hpp"

#include "status/fatal.hpp"

#include <system_error>
#include <utility>

namespace status {

HubThreads::~HubThreads() {
  stop();
}

void HubThreads::spawn(std::function<void()> body) {
  const std::lock_guard lock(m_mutex);
  if (m_stopping) {
    return;
  }
  // The lock is held until the thread is filed under its id, so that its end, which takes the lock,
  // always finds it there.
  try {
    std::thread thread([this, body = std::move(body)] {
      body();
      const std::lock_guard end_lock(m_mutex);
      m_finished.push_back(std::this_thread::get_id());
    });
    const auto id = thread.get_id();
    m_running.emplace(id, std::move(thread));
  } catch (const std::system_error&) {
    stop_process("failed to spawn thread");
  }
}

void HubThreads::reap() {
  std::vector<std::thread> done;
  {
    const std::lock_guard lock(m_mutex);
    for (const auto id : m_finished) {
      if (const auto found = m_running.find(id); found != m_running.end()) {
        done.push_back(std::move(found->second));
        m_running.erase(found);
      }
    }
    m_finished.clear();
  }
  for (auto& thread : done) {
    thread.join();
  }
}

bool HubThreads::stopping() const {
  const std::lock_guard lock(m_mutex);
  return m_stopping;
}

bool HubThreads::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_mutex);
  return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

bool HubThreads::watch(daemon_link::Connection& connection) {
  const std::lock_guard lock(m_mutex);
  if (m_stopping) {
    return false;
  }
  m_connections.insert(&connection);
  return true;
}

void HubThreads::unwatch(daemon_link::Connection& connection) {
  const std::lock_guard lock(m_mutex);
  m_connections.erase(&connection);
}

bool HubThreads::watch(platform::FolderWatch& folder_watch) {
  const std::lock_guard lock(m_mutex);
  if (m_stopping) {
    return false;
  }
  m_folder_watches.insert(&folder_watch);
  return true;
}

void HubThreads::unwatch(platform::FolderWatch& folder_watch) {
  const std::lock_guard lock(m_mutex);
  m_folder_watches.erase(&folder_watch);
}

void HubThreads::stop() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Under the lock, so that no connection is closed (and its number reused) meanwhile.
    for (auto* connection : m_connections) {
      connection->shut_down();
    }
    for (auto* folder_watch : m_folder_watches) {
      folder_watch->stop();
    }
    m_wake.notify_all();
  }
  // Once stopping, nothing is spawned any more, so one pass takes every thread. A thread that reap()
  // took is joined there, by a thread joined here.
  std::map<std::thread::id, std::thread> running;
  {
    const std::lock_guard lock(m_mutex);
    running.swap(m_running);
  }
  for (auto& [id, thread] : running) {
    thread.join();
  }
  const std::lock_guard lock(m_mutex);
  m_finished.clear();
}

} // namespace status
