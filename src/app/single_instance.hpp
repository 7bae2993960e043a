#pragma once
// One tray per user: an exclusive flock on tray.lock in the user directory, held while the tray runs.

#include "files/file_lock.hpp"
#include "platform/file_identity.hpp"
#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace app {

// Keeps tray.lock open, and so locked, for the object's life. The descriptor is close-on-exec: a
// program started from here never inherits the lock.
class TrayLock {
public:
  explicit TrayLock(files::FileLock lock) : m_lock(std::move(lock)) {}

  // The locked file: whether tray.lock in the user directory is still it.
  util::Result<platform::FileIdentity> identity() const;

private:
  files::FileLock m_lock;
};

// How long a restarted tray waits for the old one's lock, and how often it tries meanwhile.
struct LockTimings {
  std::chrono::milliseconds patience{15000};
  std::chrono::milliseconds retry{100};
};

// Whether this process was started by a restart (VELTO_TRAY_RESTARTED present): it then waits for
// the old process to let go of the lock.
enum class Restarted { No, Yes };

struct LockOutcome {
  enum class Kind {
    Held,           // this process holds the lock: go on
    AnotherRunning, // another tray holds it: leave with status 0
    Unguarded,      // no lock could be had: go on without one
  };
  Kind kind = Kind::Unguarded;
  std::optional<TrayLock> lock; // when Held
  // The line to log: "another velto-tray of this user is running: leaving it be", or
  // "cannot take the tray's lock, starting anyway: {why}"; empty when Held.
  std::string message;
};

// Creates the user directory (0700) and tray.lock in it (0600), and tries the lock
// without blocking; a restarted tray tries again every `retry` until `patience` has passed since the
// first try (monotonic clock). Without a user directory the reason is "no home directory".
LockOutcome take_tray_lock(const std::optional<std::filesystem::path>& user_dir, Restarted restarted,
                           LockTimings timings = {});

// For a running tray whose tray.lock was removed or replaced: makes the user directory (0700) and
// tray.lock (0600) as they are missing, and tries the lock once. The lock, or none when another
// process holds it; the failure is why it could not be tried.
util::Result<std::optional<TrayLock>> take_tray_lock_again(const std::filesystem::path& user_dir);

// Whether a tray holds tray.lock in `user_dir` now. Creates nothing: without the file none does.
bool tray_running(const std::filesystem::path& user_dir);

} // namespace app
