#pragma once
// `velto-tray --quit`: asks the running tray of this user to quit, as its menu's Quit does, over the
// socket that later launches hand their window requests to.

#include <chrono>
#include <iosfwd>

namespace app {

struct QuitTimings {
  // How long it waits for the tray's answer, then for the tray to let go of its lock.
  std::chrono::milliseconds answer{5000};
  std::chrono::milliseconds ending{5000};
};

// Says on `out` what happened and returns 0 when the tray quit, was asked to, or none was running;
// says on `err` why it could not be asked and returns 1.
int run_quit_command(std::ostream& out, std::ostream& err, QuitTimings timings = {});

} // namespace app
