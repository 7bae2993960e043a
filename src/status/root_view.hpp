#pragma once
// What the tray keeps for one root: its registry line, how far the tray got with its daemon, what its
// folder held then, and its list of open conflicts. The hub keeps one per root; the probe builds its own
// without a hub.

#include "protocol/messages.hpp"
#include "registry/registry.hpp"
#include "status/condition.hpp"
#include "status/root_state.hpp"
#include "util/result.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace status {

// Shared between a root's view and its subscriber thread: cleared when the root leaves the registry,
// after which the subscriber stores nothing more and ends.
using KeepRunning = std::shared_ptr<std::atomic<bool>>;

// A flag that is set.
inline KeepRunning running_flag() {
  return std::make_shared<std::atomic<bool>>(true);
}

// The open conflicts as the daemon last listed them (in its order), or why they could not be had,
// with when that was (Unix seconds).
struct ConflictList {
  protocol::Time listed_at = 0;
  util::Result<std::vector<protocol::OpenConflict>> outcome = std::vector<protocol::OpenConflict>{};
};

struct RootView {
  // The registry's line for the root; its root_id is the key.
  registry::RootEntry entry;
  // Connecting until the first answer or failure.
  RootState state = Connecting{};
  // The folder check made for that state and entry (folder_check_for): a problem while the daemon
  // does not answer and the folder no longer holds the root. Made when the state is stored and
  // when the registry is read, so that whoever shows the root reads no file.
  std::optional<Problem> folder_problem;
  // None until the list was first asked for.
  std::optional<ConflictList> conflicts;
  KeepRunning keep_running = running_flag();
  // The time of the newest conflict activity for which the list was last refreshed.
  protocol::Time conflict_seen = 0;
};

} // namespace status
