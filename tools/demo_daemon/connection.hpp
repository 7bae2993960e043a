#pragma once
// One connection from the tray: requests read line by line and answered, or a subscription that
// gets the status each time it changes.

#include "demo_daemon/requests.hpp"

#include <chrono>

namespace demo {

struct ConnectionTimings {
  std::chrono::milliseconds answer_delay{0};    // waited before each answer, to show time-outs
  std::chrono::milliseconds send_limit{10'000}; // a subscriber that takes no line for this long is dropped
  std::chrono::milliseconds look_every{500};    // how often an idle subscription checks its peer is there
};

// Serves the connection until the peer closes it, the daemon stops or a write fails, then closes it.
void serve_connection(int fd, Daemon& daemon, ConnectionTimings timings);

} // namespace demo
