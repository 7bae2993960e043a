#pragma once
// Starting the tray: the restart of a process older than its file, the single-instance lock, the
// settings and the hub, then the application shell until it quits.

#include "app/command_line.hpp"
#include "app/single_instance.hpp"
#include "util/result.hpp"

#include <functional>
#include <optional>
#include <string>

namespace status {
class Hub;
} // namespace status

namespace app {

// Builds the application shell over `hub` (running, and living for the rest of the process) and runs
// its event loop on this thread until the tray quits; the tab asks for the window. Gives the exit
// status once the loop has ended, or why the shell could not be built or started.
using TrayShell = std::function<util::Result<int>(std::optional<protocol::Tab> tab, status::Hub& hub)>;

// Runs the tray and gives the process's exit status: 0 when another tray of this user runs already,
// 1 when the shell fails ("cannot start the tray: {why}" in the log), else the shell's own status.
// Every step says what it did in the log.
int start_tray(const RunTray& command, const TrayShell& shell, LockTimings lock_timings = {});

} // namespace app
