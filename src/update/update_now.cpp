#include "update/update_now.hpp"

#include "i18n/fill.hpp"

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
      return std::string(i18n::tr(k_update_asked));
    }
    // A refusal does not end the attempt while other daemons are left to ask.
    last_failure = done.error();
  }
  if (!asked) {
    return util::fail(i18n::tr("no daemon is running here to update from: `velto update now` does it"));
  }
  // TRANSLATORS: "it" is the request to update now; {reason} is the last daemon's refusal.
  return util::fail(i18n::fill(i18n::tr("no daemon took it: {reason}"), {{"reason", last_failure}}));
}

} // namespace update
