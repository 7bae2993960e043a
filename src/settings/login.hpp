#pragma once
// Start at login: the file that has the person's session start the tray, written and removed
// here. Which kind of file is the system's choice (platform::login_agent_kind): a launchd agent on
// macOS, an XDG autostart entry on Linux. Nothing here talks to the session manager; the file
// takes effect at the next login.

#include "platform/platform.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace settings {

// Names the agent, its file and the associated bundle.
inline constexpr std::string_view k_login_label = "com.velto.tray";

enum class LoginChoice { Off, On };

// The agent file's path; none without HOME (the autostart entry also accepts an absolute
// XDG_CONFIG_HOME in its place).
std::optional<std::filesystem::path> agent_path(platform::LoginAgentKind kind = platform::login_agent_kind());

// On: replaces the agent with one naming the running program through files::write_atomic (again
// when it is already there, so a moved program is picked up). Off: removes it; a missing file is success.
// Failures: "HOME is not set", "cannot tell where this is: …", "cannot make {folder}: …",
// "cannot write {agent path}: …", "cannot remove {agent path}: …".
util::Result<void> set_login(LoginChoice choice,
                             platform::LoginAgentKind kind = platform::login_agent_kind());

// Whether anything exists at the agent file's path, following symbolic links; false without one.
bool login_enabled(platform::LoginAgentKind kind = platform::login_agent_kind());

} // namespace settings
