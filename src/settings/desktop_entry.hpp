#pragma once
// The XDG autostart entry that starts the tray when the person logs in to a Linux desktop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// {config}/autostart/com.velto.tray.desktop, where config is XDG_CONFIG_HOME when it holds an
// absolute path, else HOME/.config; none when neither can be used.
std::optional<std::filesystem::path> autostart_entry_path(std::optional<std::string_view> home,
                                                          std::optional<std::string_view> xdg_config_home);

// One argument as an Exec value holds it: in double quotes when it has a reserved character (with
// ", `, $ and \ escaped inside), every % doubled, then the escapes of a string value applied
// (\\, \n, \t, \r). A desktop launcher that undoes both layers gets the argument back unchanged.
std::string desktop_exec_argument(std::string_view argument);

// The whole entry for a program (UTF-8 text): [Desktop Entry], Type, Name, Comment, Icon (the
// icon theme's velto-tray), Exec and the GNOME autostart switch, each line ending in a line break.
std::string desktop_entry_text(std::string_view program_path);

} // namespace settings
