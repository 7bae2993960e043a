#include "files/file_lock.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace files {

util::Result<FileLock> FileLock::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  return FileLock(fd);
}

util::Result<FileLock> FileLock::open_existing(const std::filesystem::path& path) {
  // Read-only is enough for flock, and lets a lock file that is not writable still be asked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  return FileLock(fd);
}

util::Result<FileLock::Outcome> FileLock::try_lock() {
  for (;;) {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      return Outcome::Locked;
    }
    if (errno == EWOULDBLOCK) {
      return Outcome::Busy;
    }
    if (errno != EINTR) {
      return util::fail(util::last_os_error());
    }
  }
}

util::Result<FileLock::Outcome> FileLock::lock_within(std::chrono::milliseconds patience,
                                                      std::chrono::milliseconds retry) {
  const auto first_try = std::chrono::steady_clock::now();
  for (;;) {
    auto outcome = try_lock();
    if (!outcome || *outcome == Outcome::Locked) {
      return outcome;
    }
    if (std::chrono::steady_clock::now() - first_try >= patience) {
      return Outcome::Busy;
    }
    std::this_thread::sleep_for(retry);
  }
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) {
  other.m_fd = -1;
}

FileLock::~FileLock() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

} // namespace files
