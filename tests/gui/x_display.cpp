#include "x_display.hpp"

#include <array>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace gui_test {

std::optional<std::string> run_tool(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    out.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

namespace {

// Whether the window is mapped and all its parents are: only then do clicks reach it.
bool viewable(const std::string& window_id) {
  const std::optional<std::string> info = run_tool("xwininfo -id " + window_id);
  return info && info->find("Map State: IsViewable") != std::string::npos;
}

} // namespace

std::optional<WindowPlace> docked_window(const std::string& program_name) {
  const std::optional<std::string> tree = run_tool("xwininfo -root -tree");
  if (!tree) {
    return std::nullopt;
  }
  // xwininfo indents children under their parent; a docked icon is a child of trayer's panel:
  //      0x800003 "panel": ("panel" "trayer")  24x32+1256+992  +1256+992
  //            0x200006 "name": ("name" "name")  22x30+0+0  +1257+993
  const std::regex window(
      R"re(^(\s*)(0x[0-9a-f]+) .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)[-+]\d+[-+]\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$)re");
  std::istringstream lines(*tree);
  std::string line;
  // The panel's indentation while inside its subtree, else npos.
  std::size_t panel_indent = std::string::npos;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, window)) {
      continue;
    }
    const auto indent = static_cast<std::size_t>(match[1].length());
    if (match[3] == "panel" && match[4] == "trayer") {
      panel_indent = indent;
      continue;
    }
    if (panel_indent != std::string::npos && indent <= panel_indent) {
      panel_indent = std::string::npos;
    }
    if (panel_indent != std::string::npos && match[3] == program_name && viewable(match[2])) {
      return WindowPlace{std::stoi(match[7]), std::stoi(match[8]), std::stoi(match[5]), std::stoi(match[6])};
    }
  }
  return std::nullopt;
}

bool click_middle(const WindowPlace& place, int button) {
  const int x = place.x + place.width / 2;
  const int y = place.y + place.height / 2;
  return run_tool("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                  std::to_string(button))
      .has_value();
}

bool press_keys(const std::string& keys, const std::string& held) {
  const std::string command =
      held.empty() ? "xdotool key " + keys : "xdotool keydown " + held + " key " + keys + " keyup " + held;
  return run_tool(command).has_value();
}

} // namespace gui_test
