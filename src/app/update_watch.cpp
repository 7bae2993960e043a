#include "app/update_watch.hpp"

#include "protocol/local.hpp"
#include "update/policy.hpp"
#include "update/update_state.hpp"

#include <string>
#include <utility>
#include <vector>

namespace app {

std::unique_ptr<FileWatch> watch_update_files(std::function<void()> changed,
                                              std::chrono::milliseconds poll_interval) {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return nullptr;
  }
  return std::make_unique<FileWatch>(
      *dir, std::vector<std::string>{update::k_update_state_file, update::k_update_settings_file},
      [changed = std::move(changed)] {
        changed();
        return true;
      },
      poll_interval);
}

} // namespace app
