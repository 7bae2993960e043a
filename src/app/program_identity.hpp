#pragma once
// Which program file this process runs, as it was when the process started, and starting that file
// again as a fresh process when it has been replaced.

#include "platform/process.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* k_restarted_variable = "VELTO_TRAY_RESTARTED";
inline constexpr int k_exit_launchd_restart = 75;

struct ProgramIdentity {
  // The running executable, made canonical; none when it cannot be found.
  std::optional<std::filesystem::path> path;
  // The file's fingerprint at start; none without a path or when it could not be read.
  std::optional<platform::FileFingerprint> fingerprint;
  // The arguments this process got, without the program's path.
  std::vector<std::string> arguments;
};

// Reads the program's path and fingerprint now and keeps them, with the arguments, for the
// process's life. Call once in main, before the arguments are read.
void record_program_identity(int argc, const char* const* argv);

// What record_program_identity kept; empty when it was never called.
const ProgramIdentity& program_identity();

// True when the file at the identity's path now has another fingerprint. False without a path or
// recorded fingerprint, and when the current one cannot be read (a missing file is not a replacement).
bool program_replaced(const ProgramIdentity& identity);
bool program_replaced();

// What a tray does at start about a program file written after its process began.
enum class StartCheck {
  Run,          // the process runs what the file holds, as far as can be told
  Restart,      // an update replaced the file while an older program went on in this process
  FileInFuture, // the file is dated after now (a clock that was ahead): not taken as newer; logged once
};

// Decides it from the process's start, the file's modification and the wall clock now (nanoseconds
// since the epoch; none when unknown). A process that a restart started never restarts again at
// start: it was started from the file as the file is.
StartCheck check_at_start(std::optional<std::int64_t> started_ns, std::optional<std::int64_t> modified_ns,
                          std::int64_t now_ns, bool restarted);

// Ends this process in favour of a new one of the identity's program: exit status 75 at once when
// launchd runs it (XPC_SERVICE_NAME is "com.velto.tray") and will start it again; otherwise the file
// is started with the same arguments, the environment plus VELTO_TRAY_RESTARTED=1 and the same
// standard streams, and this process exits 0 at once. Returns only when that cannot be done, with
// the reason: "cannot tell where the tray is, to start it again" or
// "cannot start {path} again: {system error text}".
std::string restart(const ProgramIdentity& identity);
std::string restart();

} // namespace app
