#pragma once
// Looking again at files of one folder as soon as they change, from a thread of its own: the folder
// is watched for the named entries, and where the system cannot watch it they are looked at on a
// timer, and watching is tried again at each tick.

#include "platform/folder_watch.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

class FileWatch {
public:
  // Starts a thread that calls `look` once the folder is watched (or could not be), after every
  // change of the named entries, and at each tick of `poll_interval` while it cannot be watched.
  // With a `settle` time, a change is looked at only once the entries have stayed as they are for
  // that long (or `settle` after the folder itself went): a burst, such as the folder being emptied
  // and removed, counts as one change, looked at when it is over. The thread ends when `look`
  // returns false or the watch is destroyed.
  FileWatch(std::filesystem::path folder, std::vector<std::string> names, std::function<bool()> look,
            std::chrono::milliseconds poll_interval,
            std::chrono::milliseconds settle = std::chrono::milliseconds(0));
  // Stops the thread and waits for it (and for a `look` under way).
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

private:
  void run();
  // Sets the watch a stop must end; false when stopping already.
  bool use(platform::FolderWatch* watch);
  // Waits until the entries have stayed as they are for the settle time after a change: what ended
  // the wait (Changed once they settled, Lost or Stopped).
  platform::FolderWatch::Wake settle(platform::FolderWatch& watch, platform::FolderWatch::Wake wake);
  // Sleeps `pause` unless stopped first: whether it was stopped.
  bool stopped_within(std::chrono::milliseconds pause);

  const std::filesystem::path m_folder;
  const std::vector<std::string> m_names;
  const std::function<bool()> m_look;
  const std::chrono::milliseconds m_poll_interval;
  const std::chrono::milliseconds m_settle;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  platform::FolderWatch* m_watch = nullptr;
  // Last: it runs on everything above.
  std::thread m_thread;
};

} // namespace app
