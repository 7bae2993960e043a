#include "app/program_watch.hpp"

#include <string>
#include <utility>

namespace app {

ProgramWatch::ProgramWatch(ProgramIdentity identity, std::function<void()> replaced,
                           std::chrono::milliseconds poll_interval) {
  if (!identity.path) {
    return;
  }
  const std::filesystem::path path = *identity.path;
  m_watch.emplace(
      path.parent_path(), std::vector<std::string>{path.filename().string()},
      [identity = std::move(identity), replaced = std::move(replaced)] {
        if (!program_replaced(identity)) {
          return true;
        }
        replaced();
        return false;
      },
      poll_interval);
}

} // namespace app
