#include "app/login_command.hpp"

#include "settings/login.hpp"

namespace app {

int run_login_command(const SetLogin& command, std::ostream& out, std::ostream& err) {
  const auto done = settings::set_login(command.on ? settings::LoginChoice::On : settings::LoginChoice::Off);
  if (!done) {
    err << "velto-tray: " << done.error() << '\n';
    err.flush();
    return 1;
  }
  out << "start at login: " << command.typed << '\n';
  out.flush();
  return 0;
}

} // namespace app
