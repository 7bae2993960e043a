#pragma once
// The launchd agent that starts the tray at login on macOS: a property list in
// ~/Library/LaunchAgents naming the tray's program.

#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

// {home}/Library/LaunchAgents/com.velto.tray.plist
std::filesystem::path launch_agent_path(const std::filesystem::path& home);

// {home}/Library/Logs/velto-tray.log, where launchd appends the tray's output.
std::filesystem::path launch_agent_log_path(const std::filesystem::path& home);

// "&" to "&amp;", then "<" to "&lt;", then ">" to "&gt;"; quotes stay as they are.
std::string xml_escape(std::string_view text);

// The fifteen lines of the agent, each ending in a line break, with the program path and the log
// path escaped. launchd restarts the tray after a failing exit only, in the graphical session.
std::string launch_agent_plist(std::string_view program_path, std::string_view log_path);

} // namespace settings
