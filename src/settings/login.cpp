#include "settings/login.hpp"

#include "files/write_atomic.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "platform/platform.hpp"
#include "settings/desktop_entry.hpp"
#include "settings/launch_agent.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace settings {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset, as it does for the per-user directory.
std::optional<std::string_view> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string_view(value);
}

util::Result<std::string> agent_content(platform::LoginAgentKind kind, const fs::path& program) {
  const std::string program_text = util::utf8_lossy(program.native());
  if (kind == platform::LoginAgentKind::AutostartEntry) {
    return desktop_entry_text(program_text);
  }
  const auto home = non_empty_env("HOME");
  if (!home || !util::is_valid_utf8(*home)) {
    // TRANSLATORS: HOME is the environment variable that names the person's home folder.
    return util::fail(i18n::tr("HOME is not set"));
  }
  return launch_agent_text(program_text, fs::path(*home));
}

// The agent file's path, or why there is none.
util::Result<fs::path> agent_file(platform::LoginAgentKind kind) {
  const auto home = non_empty_env("HOME");
  if (kind == platform::LoginAgentKind::AutostartEntry) {
    if (auto path = autostart_entry_path(home, non_empty_env("XDG_CONFIG_HOME"))) {
      return *path;
    }
    return util::fail(i18n::tr("HOME is not set"));
  }
  if (!home) {
    return util::fail(i18n::tr("HOME is not set"));
  }
  return launch_agent_file(fs::path(*home));
}

util::Result<void> turn_on(platform::LoginAgentKind kind, const fs::path& path) {
  const auto program = platform::program_path();
  if (!program) {
    return util::fail(
        // TRANSLATORS: the tray cannot find its own program file, which the login entry must name.
        i18n::fill(i18n::tr("cannot tell where this is: {reason}"), {{"reason", program.error()}}));
  }
  const auto content = agent_content(kind, *program);
  if (!content) {
    return content.failure();
  }
  const fs::path folder = path.parent_path();
  if (folder.empty()) {
    return util::fail(i18n::tr("no LaunchAgents folder"));
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return util::fail(
        i18n::fill(i18n::tr("cannot make {folder}: {reason}"),
                   {{"folder", util::path_text(folder)}, {"reason", util::os_error_text(error.value())}}));
  }
  // The file names the program and only the person's own session reads it: theirs alone, as every
  // file the tray writes.
  if (auto written = files::write_atomic(path, *content, files::k_private_file_mode); !written) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", util::path_text(path)}, {"reason", written.error()}}));
  }
  return {};
}

util::Result<void> turn_off(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return util::fail(i18n::fill(i18n::tr("cannot remove {path}: {reason}"),
                                 {{"path", util::path_text(path)}, {"reason", util::last_os_error()}}));
  }
  return {};
}

} // namespace

std::optional<fs::path> agent_path(platform::LoginAgentKind kind) {
  auto path = agent_file(kind);
  if (!path) {
    return std::nullopt;
  }
  return std::move(*path);
}

util::Result<void> set_login(LoginChoice choice, platform::LoginAgentKind kind) {
  const auto path = agent_file(kind);
  if (!path) {
    return path.failure();
  }
  return choice == LoginChoice::On ? turn_on(kind, *path) : turn_off(*path);
}

bool login_enabled(platform::LoginAgentKind kind) {
  const auto path = agent_path(kind);
  struct stat info{};
  return path && ::stat(path->c_str(), &info) == 0;
}

} // namespace settings
