#include "status/hub_threads.hpp"

#include "status/fatal.hpp"

#include <utility>

namespace status {
namespace {

void* run_body(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

// Starts `body` on a thread with a stack of k_hub_thread_stack; false when the system cannot.
bool start_thread(std::function<void()> body, pthread_t& thread) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) {
    return false;
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  bool started = ::pthread_attr_setstacksize(&attributes, k_hub_thread_stack) == 0 &&
                 ::pthread_create(&thread, &attributes, run_body, owned.get()) == 0;
  ::pthread_attr_destroy(&attributes);
  if (started) {
    static_cast<void>(owned.release()); // the thread owns it now
  }
  return started;
}

} // namespace

HubThreads::~HubThreads() {
  stop();
}

void HubThreads::spawn(std::function<void()> body) {
  const std::lock_guard lock(m_mutex);
  if (m_stopping) {
    return;
  }
  // The lock is held until the thread is filed under its number, so that its end, which takes the
  // lock, always finds it there.
  const std::uint64_t number = m_next_thread++;
  pthread_t thread{};
  const bool started = start_thread(
      [this, number, body = std::move(body)] {
        body();
        const std::lock_guard end_lock(m_mutex);
        m_finished.push_back(number);
      },
      thread);
  if (!started) {
    stop_process("failed to spawn thread");
  }
  m_running.emplace(number, thread);
}

void HubThreads::reap() {
  std::vector<pthread_t> done;
  {
    const std::lock_guard lock(m_mutex);
    for (const auto number : m_finished) {
      if (const auto found = m_running.find(number); found != m_running.end()) {
        done.push_back(found->second);
        m_running.erase(found);
      }
    }
    m_finished.clear();
  }
  for (const auto thread : done) {
    ::pthread_join(thread, nullptr);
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

void HubThreads::set_sockets_watched(bool watched) {
  const std::lock_guard lock(m_mutex);
  if (m_sockets_watched != watched) {
    m_sockets_watched = watched;
    // A watch that begins may find sockets made while nobody watched; one that ends sends the
    // sleepers back to their clocks.
    ++m_every_socket_changes;
    wake_all_locked();
  }
}

bool HubThreads::sockets_watched() const {
  const std::lock_guard lock(m_mutex);
  return m_sockets_watched;
}

void HubThreads::socket_changed(const std::string& file_name) {
  const std::lock_guard lock(m_mutex);
  // Only the sockets of listed roots are counted: any program may make files in the folder.
  if (const auto found = m_sockets.find(file_name); found != m_sockets.end()) {
    ++found->second.changes;
    found->second.wake.notify_all();
  }
}

void HubThreads::every_socket_changed() {
  const std::lock_guard lock(m_mutex);
  ++m_every_socket_changes;
  wake_all_locked();
}

SocketMark HubThreads::socket_mark(const std::string& file_name) {
  const std::lock_guard lock(m_mutex);
  // Known from the first mark on, so that socket_changed counts it.
  return SocketMark{m_sockets[file_name].changes, m_every_socket_changes};
}

HubThreads::SocketWake HubThreads::wait_for_socket(const std::string& file_name, SocketMark mark,
                                                   std::chrono::milliseconds limit,
                                                   const std::shared_ptr<std::atomic<bool>>& keep_running) {
  std::unique_lock lock(m_mutex);
  SocketEvents& events = m_sockets[file_name];
  const bool woken = events.wake.wait_for(lock, limit, [&] {
    return m_stopping || !m_sockets_watched || !keep_running->load() ||
           SocketMark{events.changes, m_every_socket_changes} != mark;
  });
  if (m_stopping) {
    return SocketWake::Stopped;
  }
  return woken ? SocketWake::Changed : SocketWake::Quiet;
}

void HubThreads::wake_all() {
  const std::lock_guard lock(m_mutex);
  wake_all_locked();
}

void HubThreads::wake_all_locked() {
  m_wake.notify_all();
  for (auto& [name, events] : m_sockets) {
    events.wake.notify_all();
  }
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
    wake_all_locked();
  }
  // Once stopping, nothing is spawned any more, so one pass takes every thread. A thread that reap()
  // took is joined there, by a thread joined here.
  std::map<std::uint64_t, pthread_t> running;
  {
    const std::lock_guard lock(m_mutex);
    running.swap(m_running);
  }
  for (const auto& [number, thread] : running) {
    ::pthread_join(thread, nullptr);
  }
  const std::lock_guard lock(m_mutex);
  m_finished.clear();
}

} // namespace status
