#include "update/update_now.hpp"

namespace update {

util::Result<std::string> update_now(const std::vector<RootAndState>& roots,
                                     std::chrono::milliseconds timeout) {
  std::string last_failure;
  bool asked = false;
  for (const auto& [root_id, state] : roots) {
    if (status::answered_status(state) == nullptr) {
      continue;
    }
    asked = true;
    const auto done = daemon_link::ask_done(root_id, protocol::request::UpdateNow{}, timeout);
    if (done) {
      return std::string(k_update_asked);
    }
    // A refusal does not end the attempt while other daemons are left to ask.
    last_failure = done.error();
  }
  if (!asked) {
    return util::fail("no daemon is running here to update from: `velto update now` does it");
  }
  return util::fail("no daemon took it: " + last_failure);
}

} // namespace update
