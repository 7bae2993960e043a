#pragma once
// The launchd agent, which starts the tray at login on macOS: where its file goes and what it
// holds. CMake builds macos/launch_agent.cpp where launchd runs and no_launch_agent.cpp everywhere
// else, where platform::login_agent_kind() never names this kind.

#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

// {home}/Library/LaunchAgents/com.velto.tray.plist. Without launchd: "no launchd agents on this system".
util::Result<std::filesystem::path> launch_agent_file(const std::filesystem::path& home);

// The agent naming `program_path`, which has launchd append the tray's output to a log under `home`.
// Without launchd: "no launchd agents on this system".
util::Result<std::string> launch_agent_text(std::string_view program_path, const std::filesystem::path& home);

} // namespace settings
