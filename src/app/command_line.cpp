#include "app/command_line.hpp"

namespace app {

std::string_view usage_text() {
  return "usage: velto-tray [--open TAB | --probe [--conflicts] | --login on|off | --version]\n"
         "  (none)       the tray icon, its menu and window\n"
         "  --open TAB   the same, with its window open at status, recent, problems, conflicts,\n"
         "               deleted or settings\n"
         "  --probe      print, with no window, what the tray would show for each root; exit 2 if the\n"
         "               registry of roots cannot be read. With --conflicts, the open conflicts too, which\n"
         "               has the server replay its journal\n"
         "  --login on   start the tray at login (off: no longer)\n"
         "  --quit       ask the running tray to quit";
}

Command parse_command_line(const std::vector<std::string>& arguments) {
  const auto count = arguments.size();
  if (count == 0) {
    return RunTray{};
  }
  const std::string& first = arguments[0];
  if (count == 1) {
    if (first == "--probe") {
      return RunProbe{false};
    }
    if (first == "--quit") {
      return QuitTray{};
    }
    if (first == "--version") {
      return ShowVersion{};
    }
    if (first == "-h" || first == "--help") {
      return ShowHelp{};
    }
    return BadUsage{};
  }
  if (count == 2) {
    const std::string& second = arguments[1];
    if (const auto tab = first == "--open" ? protocol::parse_tab(second) : std::nullopt) {
      return RunTray{*tab};
    }
    if (first == "--probe" && second == "--conflicts") {
      return RunProbe{true};
    }
    if (first == "--login" && (second == "on" || second == "off")) {
      return SetLogin{second == "on", second};
    }
  }
  return BadUsage{};
}

} // namespace app
