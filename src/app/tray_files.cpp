#include "app/tray_files.hpp"

namespace app {

TrayFilesRepair repair_for(const TrayFilesSeen& seen) {
  TrayFilesRepair repair;
  repair.take_lock_again = seen.lock_at_path != seen.lock_held;
  // A tray that does not listen (it could not, and said why) tries again only along with a fresh
  // lock, not on every change of the folder.
  repair.listen_again =
      seen.socket_served ? seen.socket_at_path != seen.socket_served : repair.take_lock_again;
  return repair;
}

} // namespace app
