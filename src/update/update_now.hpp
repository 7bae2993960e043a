#pragma once
// "Update now": asks the running daemons, one after the other, to update at once whatever the
// policy says; the first that takes it is enough.

#include "daemon_link/link.hpp"
#include "i18n/translate.hpp"
#include "status/root_state.hpp"
#include "util/result.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace update {

inline constexpr const char* k_update_asked = i18n::marked(
    // TRANSLATORS: shown on the window's Settings tab once a daemon took the person's "Update now".
    "Asked: the daemons and the tray restart into a new version as it is installed, and this tab "
    "says how it went");

// A root by its id and its daemon's state, in the hub's order.
using RootAndState = std::pair<std::string, status::RootState>;

// Sends update_now to each root whose daemon has answered, in order, waiting up to `timeout` for
// each, until one answers Done: then k_update_asked. Failures: "no daemon is running here to update
// from: `velto update now` does it" when none has answered, else "no daemon took it: " and the last
// daemon's failure.
util::Result<std::string> update_now(const std::vector<RootAndState>& roots,
                                     std::chrono::milliseconds timeout = daemon_link::k_ask_done_timeout);

} // namespace update
