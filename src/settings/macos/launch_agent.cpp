#include "settings/launch_agent.hpp"

#include "settings/macos/launch_agent_plist.hpp"

namespace settings {

util::Result<std::filesystem::path> launch_agent_file(const std::filesystem::path& home) {
  return launch_agent_path(home);
}

util::Result<std::string> launch_agent_text(std::string_view program_path,
                                            const std::filesystem::path& home) {
  return launch_agent_plist(program_path, launch_agent_log_path(home).native());
}

} // namespace settings
