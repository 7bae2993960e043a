#include "app/program_identity.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

ProgramIdentity& recorded() {
  static ProgramIdentity identity;
  return identity;
}

// Leaves without running the rest of the shutdown: the hub's threads may be mid-work, and the new
// process must not wait for them.
[[noreturn]] void leave_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

} // namespace

void record_program_identity(int argc, const char* const* argv) {
  ProgramIdentity& identity = recorded();
  identity = ProgramIdentity{};
  if (auto path = platform::program_path()) {
    identity.path = std::move(*path);
    if (auto fingerprint = platform::file_fingerprint(*identity.path)) {
      identity.fingerprint = *fingerprint;
    }
  }
  for (int index = 1; index < argc; ++index) {
    identity.arguments.emplace_back(argv[index]);
  }
}

const ProgramIdentity& program_identity() {
  return recorded();
}

bool program_replaced(const ProgramIdentity& identity) {
  if (!identity.path || !identity.fingerprint) {
    return false;
  }
  const auto now = platform::file_fingerprint(*identity.path);
  return now && *now != *identity.fingerprint;
}

bool program_replaced() {
  return program_replaced(recorded());
}

StartCheck check_at_start(std::optional<std::int64_t> started_ns, std::optional<std::int64_t> modified_ns,
                          std::int64_t now_ns, bool restarted) {
  if (restarted || !started_ns || !modified_ns || *started_ns >= *modified_ns) {
    return StartCheck::Run;
  }
  if (*modified_ns > now_ns) {
    return StartCheck::FileInFuture;
  }
  return StartCheck::Restart;
}

std::string restart(const ProgramIdentity& identity) {
  if (!identity.path) {
    // TRANSLATORS: completes "A new version of the tray is installed, and {reason}: quit and start it again".
    return i18n::tr("cannot tell where the tray is, to start it again");
  }
  if (const char* service = std::getenv("XPC_SERVICE_NAME");
      service != nullptr && std::strcmp(service, "com.velto.tray") == 0) {
    leave_now(k_exit_launchd_restart);
  }
  const auto started =
      platform::spawn_program(*identity.path, identity.arguments, {{k_restarted_variable, "1"}});
  if (!started) {
    // TRANSLATORS: completes "A new version of the tray is installed, and {reason}: quit and start it again";
    // {program} is the tray's program file.
    return i18n::fill(i18n::tr("cannot start {program} again: {reason}"),
                      {{"program", identity.path->string()}, {"reason", started.error()}});
  }
  leave_now(0);
}

std::string restart() {
  return restart(recorded());
}

} // namespace app
