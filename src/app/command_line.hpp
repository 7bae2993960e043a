#pragma once
// The argument forms the program accepts, and its fixed texts.

#include "protocol/tab.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

inline constexpr std::string_view k_version = VELTO_VERSION;
inline constexpr std::string_view k_version_text = "velto-tray " VELTO_VERSION;

// The nine usage lines joined by newlines, without a final newline.
std::string_view usage_text();

struct RunTray {
  std::optional<protocol::Tab> tab;
};
struct RunProbe {
  bool conflicts = false;
};
struct SetLogin {
  bool on = false;
  std::string typed; // "on" or "off", as given
};
struct QuitTray {};
struct ShowVersion {};
struct ShowHelp {};
struct BadUsage {};

using Command = std::variant<RunTray, RunProbe, SetLogin, QuitTray, ShowVersion, ShowHelp, BadUsage>;

// Matches the arguments after the program's path, as whole strings, against the accepted forms.
Command parse_command_line(const std::vector<std::string>& arguments);

inline constexpr int k_exit_usage = 64;

} // namespace app
