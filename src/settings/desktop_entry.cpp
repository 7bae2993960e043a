#include "settings/desktop_entry.hpp"

#include "platform/desktop_id.hpp"

namespace settings {
namespace {

// Characters that make an Exec argument need quotes; control characters count too, so that a
// line break or tab inside a path cannot split it.
bool is_reserved(char c) {
  constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";
  return k_reserved.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

} // namespace

std::optional<std::filesystem::path> autostart_entry_path(std::optional<std::string_view> home,
                                                          std::optional<std::string_view> xdg_config_home) {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored like an empty one.
  std::filesystem::path config;
  if (xdg_config_home && is_absolute(*xdg_config_home)) {
    config = std::filesystem::path(*xdg_config_home);
  } else if (home && !home->empty()) {
    config = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return config / "autostart" / "com.velto.tray.desktop";
}

std::string desktop_exec_argument(std::string_view argument) {
  bool quote = argument.empty();
  for (const char c : argument) {
    quote = quote || is_reserved(c);
  }
  // First the Exec layer: quotes with their four escapes, and % doubled as it is not a field code.
  std::string exec;
  if (quote) {
    exec.push_back('"');
  }
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      exec.push_back('\\');
    }
    exec.push_back(c);
    if (c == '%') {
      exec.push_back('%');
    }
  }
  if (quote) {
    exec.push_back('"');
  }
  // Then the string-value layer, which readers undo before they split the Exec line.
  std::string value;
  for (const char c : exec) {
    switch (c) {
    case '\\':
      value += "\\\\";
      break;
    case '\n':
      value += "\\n";
      break;
    case '\t':
      value += "\\t";
      break;
    case '\r':
      value += "\\r";
      break;
    default:
      value.push_back(c);
    }
  }
  return value;
}

std::string desktop_entry_text(std::string_view program_path) {
  std::string text = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Velto\n"
                     // The same description and icon as the installed launcher entry, so that a
                     // desktop's list of programs started at login shows it as that program.
                     "Comment=See and act on the state of your synced folders\n"
                     "Icon=";
  text += platform::k_desktop_id;
  text += "\n"
          "Exec=";
  text += desktop_exec_argument(program_path);
  text += "\n"
          "X-GNOME-Autostart-enabled=true\n";
  return text;
}

} // namespace settings
