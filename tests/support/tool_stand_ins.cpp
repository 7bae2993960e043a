#include "support/tool_stand_ins.hpp"

#include <sstream>

namespace actions_testing {

StandIns::StandIns() {
  paths.opener = recorder("xdg-open");
  paths.message_bus_send = recorder("dbus-send");
  paths.wayland_clipboard = recorder("wl-copy");
  paths.x11_clipboard = recorder("xclip");
}

std::filesystem::path StandIns::recorder(const std::string& name, int status,
                                         const std::string& error_output) {
  const auto error_file = m_dir / (name + ".stderr");
  testing_support::write_text(error_file, error_output);
  return script(name, "{ printf '%s' '" + name +
                          "'; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> '" + log().string() +
                          "'\ncat >/dev/null\ncat '" + error_file.string() + "' >&2\nexit " +
                          std::to_string(status) + "\n");
}

std::filesystem::path StandIns::script(const std::string& name, const std::string& body) {
  const auto path = m_dir / name;
  std::filesystem::remove(path);
  testing_support::write_text(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

std::vector<std::string> StandIns::calls() const {
  std::vector<std::string> lines;
  std::istringstream text(testing_support::read_text(log()));
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  return lines;
}

} // namespace actions_testing
