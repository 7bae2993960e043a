#pragma once
// The switch --login on|off: installs or removes the start-at-login file and says how it went.

#include "app/command_line.hpp"

#include <ostream>

namespace app {

// Success: "start at login: {on|off as typed}" on out, status 0. Failure: "velto-tray: {error}"
// on err, status 1.
int run_login_command(const SetLogin& command, std::ostream& out, std::ostream& err);

} // namespace app
