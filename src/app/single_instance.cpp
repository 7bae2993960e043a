#include "app/single_instance.hpp"

#include "util/os_error.hpp"
#include "util/private_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* k_another_running = "another velto-tray of this user is running: leaving it be";

LockOutcome unguarded(const std::string& why) {
  return LockOutcome{LockOutcome::Kind::Unguarded, std::nullopt,
                     "cannot take the tray's lock, starting anyway: " + why};
}

enum class Attempt { Taken, Busy, Failed };

Attempt try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return Attempt::Taken;
    }
    if (errno == EWOULDBLOCK) {
      return Attempt::Busy;
    }
    if (errno != EINTR) {
      return Attempt::Failed;
    }
  }
}

// The user directory made as needed and tray.lock opened in it, not yet locked; the failure says
// which of the two failed.
util::Result<TrayLock> open_lock_file(const std::filesystem::path& user_dir) {
  if (const std::error_code error = util::make_private_folder(user_dir)) {
    return util::fail("cannot make " + user_dir.string() + ": " + util::os_error_text(error.value()));
  }
  const auto path = user_dir / "tray.lock";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  return TrayLock(fd);
}

} // namespace

TrayLock::~TrayLock() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

util::Result<platform::FileIdentity> TrayLock::identity() const {
  return platform::open_file_identity(m_fd);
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
  TrayLock file(std::move(*opened));
  const int fd = file.fd();

  const auto first_try = std::chrono::steady_clock::now();
  for (;;) {
    switch (try_lock(fd)) {
    case Attempt::Taken:
      return LockOutcome{LockOutcome::Kind::Held, std::move(file), ""};
    case Attempt::Failed:
      return unguarded(util::last_os_error());
    case Attempt::Busy:
      break;
    }
    if (restarted == Restarted::No || std::chrono::steady_clock::now() - first_try >= timings.patience) {
      return LockOutcome{LockOutcome::Kind::AnotherRunning, std::nullopt, k_another_running};
    }
    std::this_thread::sleep_for(timings.retry);
  }
}

util::Result<std::optional<TrayLock>> take_tray_lock_again(const std::filesystem::path& user_dir) {
  auto opened = open_lock_file(user_dir);
  if (!opened) {
    return opened.failure();
  }
  switch (try_lock(opened->fd())) {
  case Attempt::Taken:
    return std::optional<TrayLock>(std::move(*opened));
  case Attempt::Busy:
    return std::optional<TrayLock>();
  case Attempt::Failed:
    break;
  }
  return util::fail(util::last_os_error());
}

bool tray_running(const std::filesystem::path& user_dir) {
  const auto path = user_dir / "tray.lock";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // Taken, the lock is let go again as the descriptor closes. A lock that cannot be tried at all
  // is taken as held: asking a tray that is not there costs only a failed connection.
  const bool running = try_lock(fd) != Attempt::Taken;
  ::close(fd);
  return running;
}

} // namespace app
