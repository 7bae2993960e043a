#include "app/quit_command.hpp"

#include "app/single_instance.hpp"
#include "app/tray_request.hpp"
#include "app/window_handover.hpp"
#include "protocol/local.hpp"

#include <ostream>
#include <thread>

namespace app {

int run_quit_command(std::ostream& out, std::ostream& err, QuitTimings timings) {
  const auto user_dir = protocol::user_dir();
  if (!user_dir || !tray_running(*user_dir)) {
    out << "no velto-tray of this user is running\n";
    return 0;
  }
  if (auto asked = ask_tray_to_quit(*user_dir / k_window_request_socket, timings.answer); !asked) {
    err << "cannot ask the running velto-tray to quit: " << asked.error() << '\n';
    return 1;
  }
  // It answers before it ends: waiting for its lock to go means a launch right after this one
  // starts a new tray instead of handing its window to the one that is leaving.
  const auto until = std::chrono::steady_clock::now() + timings.ending;
  while (tray_running(*user_dir)) {
    if (std::chrono::steady_clock::now() >= until) {
      out << "asked the running velto-tray to quit; it has not ended yet\n";
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  out << "the running velto-tray quit\n";
  return 0;
}

} // namespace app
