#pragma once
// Noticing at once that this program's file was replaced: a package upgrade renames a new file into
// its folder, a person may copy one over it. The folder and the file are watched; where the system
// cannot watch them the file is looked at on a timer.

#include "app/file_watch.hpp"
#include "app/program_identity.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace app {

// How often the file is looked at where it cannot be watched.
inline constexpr std::chrono::milliseconds k_program_poll_interval{2000};

class ProgramWatch {
public:
  // Starts a thread that calls `replaced` once, as soon as program_replaced(identity) is true, and
  // then ends. Without a path in the identity nothing is watched.
  ProgramWatch(ProgramIdentity identity, std::function<void()> replaced,
               std::chrono::milliseconds poll_interval = k_program_poll_interval);

private:
  std::optional<FileWatch> m_watch;
};

} // namespace app
