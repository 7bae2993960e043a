#include "settings/launch_agent.hpp"

#include "i18n/translate.hpp"

namespace settings {
namespace {

constexpr const char* k_no_launchd = i18n::marked("no launchd agents on this system");

} // namespace

util::Result<std::filesystem::path> launch_agent_file(const std::filesystem::path&) {
  return util::fail(i18n::tr(k_no_launchd));
}

util::Result<std::string> launch_agent_text(std::string_view, const std::filesystem::path&) {
  return util::fail(i18n::tr(k_no_launchd));
}

} // namespace settings
