#pragma once
// An update that waits shows in the updater's files, not in the hub: this watch tells of every
// change to them, so that the menu and the notifications show it at once instead of on a timer.

#include "app/file_watch.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace app {

// How often the files count as changed where the user directory cannot be watched (it may not
// exist yet, before the first root): how soon a waiting update shows there.
inline constexpr std::chrono::milliseconds k_update_poll_interval{60000};

// Calls `changed` once the watch starts and after every change to the updater's state or the
// update settings, for as long as the result lives. None without a user directory.
std::unique_ptr<FileWatch>
watch_update_files(std::function<void()> changed,
                   std::chrono::milliseconds poll_interval = k_update_poll_interval);

} // namespace app
