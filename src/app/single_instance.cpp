#include "app/single_instance.hpp"

#include "util/os_error.hpp"
#include "util/private_folder.hpp"

#include <system_error>
#include <utility>

namespace app {

namespace {

constexpr const char* k_another_running = "another velto-tray of this user is running: leaving it be";

LockOutcome unguarded(const std::string& why) {
  return LockOutcome{LockOutcome::Kind::Unguarded, std::nullopt,
                     "cannot take the tray's lock, starting anyway: " + why};
}

// The user directory made as needed and tray.lock opened in it, not yet locked; the failure says
// which of the two failed.
util::Result<files::FileLock> open_lock_file(const std::filesystem::path& user_dir) {
  if (const std::error_code error = util::make_private_folder(user_dir)) {
    return util::fail("cannot make " + user_dir.string() + ": " + util::os_error_text(error.value()));
  }
  return files::FileLock::open(user_dir / "tray.lock");
}

} // namespace

util::Result<platform::FileIdentity> TrayLock::identity() const {
  return platform::open_file_identity(m_lock.fd());
}

LockOutcome take_tray_lock(const std::optional<std::filesystem::path>& user_dir, Restarted restarted,
                           LockTimings timings) {
  if (!user_dir) {
    return unguarded("no home directory");
  }
  auto opened = open_lock_file(*user_dir);
  if (!opened) {
    return unguarded(opened.error());
  }
  // Only a restarted tray waits: the old one lets go as it ends.
  const auto outcome =
      restarted == Restarted::Yes ? opened->lock_within(timings.patience, timings.retry) : opened->try_lock();
  if (!outcome) {
    return unguarded(outcome.error());
  }
  if (*outcome == files::FileLock::Outcome::Busy) {
    return LockOutcome{LockOutcome::Kind::AnotherRunning, std::nullopt, k_another_running};
  }
  return LockOutcome{LockOutcome::Kind::Held, TrayLock(std::move(*opened)), ""};
}

util::Result<std::optional<TrayLock>> take_tray_lock_again(const std::filesystem::path& user_dir) {
  auto opened = open_lock_file(user_dir);
  if (!opened) {
    return opened.failure();
  }
  const auto outcome = opened->try_lock();
  if (!outcome) {
    return outcome.failure();
  }
  if (*outcome == files::FileLock::Outcome::Busy) {
    return std::optional<TrayLock>();
  }
  return std::optional<TrayLock>(TrayLock(std::move(*opened)));
}

bool tray_running(const std::filesystem::path& user_dir) {
  auto opened = files::FileLock::open_existing(user_dir / "tray.lock");
  if (!opened) {
    return false;
  }
  // Taken, the lock is let go again as the descriptor closes. A lock that cannot be tried at all
  // is taken as held: asking a tray that is not there costs only a failed connection.
  const auto outcome = opened->try_lock();
  return !outcome || *outcome != files::FileLock::Outcome::Locked;
}

} // namespace app
