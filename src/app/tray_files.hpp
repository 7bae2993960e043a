#pragma once
// What the running tray does when its files in the user directory are not the ones it holds: the
// folder was removed and made again (by hand, or by a daemon), or tray.lock or tray.socket alone
// went. Left alone, the next launch would take a fresh tray.lock and run a second tray, and no
// launch could hand its window request over to this one.

#include "platform/file_identity.hpp"

#include <optional>

namespace app {

// The tray's files as this tray holds them, and what their names lead to now.
struct TrayFilesSeen {
  platform::FileIdentity lock_held;                     // the file this tray holds locked
  std::optional<platform::FileIdentity> lock_at_path;   // tray.lock now; none when missing
  std::optional<platform::FileIdentity> socket_served;  // the socket it listens at; none when it does not
  std::optional<platform::FileIdentity> socket_at_path; // tray.socket now; none when missing
};

// Both may be asked for at once; the lock comes first, and the socket only once it is held.
struct TrayFilesRepair {
  // tray.lock is gone or another file: lock a fresh one, or leave to the tray that locked it first.
  bool take_lock_again = false;
  // tray.socket is gone or another file: listen there again (a tray that does not listen, only
  // along with a fresh lock).
  bool listen_again = false;
  bool operator==(const TrayFilesRepair&) const = default;
};

TrayFilesRepair repair_for(const TrayFilesSeen& seen);

} // namespace app
