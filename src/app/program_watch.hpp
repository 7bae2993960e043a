#pragma once
// Noticing at once that this program's file was replaced: a package upgrade renames a new file into
// its folder, a person may copy one over it. The folder and the file are watched; where the system
// cannot watch them the file is looked at on a timer, and watching is tried again at each tick.

#include "app/program_identity.hpp"
#include "platform/folder_watch.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

// How often the file is looked at where it cannot be watched.
inline constexpr std::chrono::milliseconds k_program_poll_interval{2000};

class ProgramWatch {
public:
  // Starts a thread that calls `replaced` once, as soon as program_replaced(identity) is true, and
  // then ends. Without a path in the identity it only waits to be stopped.
  ProgramWatch(ProgramIdentity identity, std::function<void()> replaced,
               std::chrono::milliseconds poll_interval = k_program_poll_interval);
  // Stops the thread and waits for it.
  ~ProgramWatch();
  ProgramWatch(const ProgramWatch&) = delete;
  ProgramWatch& operator=(const ProgramWatch&) = delete;

private:
  void run();
  // Sets the watch a stop must end; false when stopping already.
  bool use(platform::FolderWatch* watch);

  const ProgramIdentity m_identity;
  const std::function<void()> m_replaced;
  const std::chrono::milliseconds m_poll_interval;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  platform::FolderWatch* m_watch = nullptr;
  // Last: it runs on everything above.
  std::thread m_thread;
};

} // namespace app
