#pragma once
// Waiting for named entries of one folder to change: written and closed, moved or created there,
// removed, or (for an entry that is a file when the watch starts) changed in place. Lets a thread
// sleep until a file it reads changes instead of reading it on a timer.

#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class FolderWatch {
public:
  enum class Wake {
    Changed, // one of the named entries changed (or the folder itself went)
    Quiet,   // the limit passed without a change
    Stopped, // stop() was called
    Lost,    // the watch no longer works (the folder was removed or moved): watch again or poll
  };

  // Watches `folder` for changes to the entries called `names`, and to every entry whose name ends
  // in `suffix` when one is given. Fails with why the system cannot watch it (no such folder, the
  // watch limit, a file system without change events).
  static util::Result<std::unique_ptr<FolderWatch>>
  open(const std::filesystem::path& folder, std::vector<std::string> names, std::string suffix = {});
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Sleeps until a change, stop() or `limit`. Several changes that are already waiting count as one.
  // After Stopped every later call returns Stopped at once.
  Wake wait(std::chrono::milliseconds limit);

  // What the last wait that returned Changed saw, for a caller that acts on each entry apart.
  struct Changes {
    std::vector<std::string> names; // the entries that changed, each once, in the order seen
    bool unknown = false;           // events were lost (or the folder went): any entry may have changed
  };
  const Changes& changes() const { return m_changes; }

  // Ends a wait on another thread, and every later one. Safe to call from any thread.
  void stop();

private:
  FolderWatch(int inotify, int stop_event, std::vector<std::string> names, std::string suffix);
  bool watches(const std::string& name) const;
  void note_change(const std::string& name);

  const int m_inotify;
  const int m_stop_event;
  const std::vector<std::string> m_names;
  const std::string m_suffix;
  int m_folder_watch = -1;
  // The watch of each named entry that is watched itself, with its name.
  std::vector<std::pair<int, std::string>> m_file_watches;
  Changes m_changes;
};

} // namespace platform
