#pragma once
// The running tray keeps tray.lock and tray.socket in the user directory while it runs: when the
// folder or either file is removed or replaced, it locks a fresh tray.lock and listens at a fresh
// tray.socket, or quits when another tray locked the fresh tray.lock first, so that one tray runs.

#include "app/file_watch.hpp"
#include "app/single_instance.hpp"
#include "app/window_handover.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

struct TrayFilesHooks {
  // Listens for window requests at tray.socket; null when it cannot, having said why in the log.
  std::function<std::unique_ptr<WindowRequestListener>()> listen;
  // Ends the tray as Quit does.
  std::function<void()> quit;
  std::function<void(const std::string& message)> log;
};

struct TrayFilesTimings {
  // How long the folder must stay as it is after a change before it is looked at: removing a folder
  // empties it first, and a tray that made tray.lock again meanwhile would keep it from going.
  std::chrono::milliseconds settle{250};
  // How often it looks while the folder cannot be watched (it is missing, or the watch limit).
  std::chrono::milliseconds poll{500};
};

class TrayFilesKeeper {
public:
  // Holds `lock` (tray.lock in `user_dir`), listens through `hooks.listen` at once, and watches the
  // folder from a thread of its own. Sleeps while everything is in place.
  TrayFilesKeeper(std::filesystem::path user_dir, TrayLock lock, TrayFilesHooks hooks,
                  TrayFilesTimings timings = {});
  // Stops watching, then listening (removing its socket, unless another has taken its name), then
  // lets go of the lock.
  ~TrayFilesKeeper() = default;
  TrayFilesKeeper(const TrayFilesKeeper&) = delete;
  TrayFilesKeeper& operator=(const TrayFilesKeeper&) = delete;

private:
  // Looks at the files and puts them back as needed; false once the tray quits.
  bool look();
  enum class Retaken { Yes, No, Quitting };
  Retaken take_lock_again();
  void listen_again();

  const std::filesystem::path m_user_dir;
  const TrayFilesHooks m_hooks;
  std::optional<TrayLock> m_lock;
  std::unique_ptr<WindowRequestListener> m_listener;
  // Whether taking tray.lock again failed and said so: said once until it works.
  bool m_retake_failing = false;
  // Last: its thread runs on everything above.
  FileWatch m_watch;
};

} // namespace app
