#include "settings/launch_agent.hpp"

namespace settings {
namespace {

constexpr const char* k_no_launchd = "no launchd agents on this system";

} // namespace

util::Result<std::filesystem::path> launch_agent_file(const std::filesystem::path&) {
  return util::fail(k_no_launchd);
}

util::Result<std::string> launch_agent_text(std::string_view, const std::filesystem::path&) {
  return util::fail(k_no_launchd);
}

} // namespace settings
