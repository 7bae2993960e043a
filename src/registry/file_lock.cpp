#include "registry/file_lock.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace registry {

util::Result<FileLock> FileLock::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return util::fail("cannot open " + path.string() + ": " + util::last_os_error());
  }
  return FileLock(fd, path);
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
      return util::fail("cannot lock " + m_path.string() + ": " + util::last_os_error());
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
    if (std::chrono::steady_clock::now() - first_try > patience) {
      return Outcome::Busy;
    }
    std::this_thread::sleep_for(retry);
  }
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
  other.m_fd = -1;
}

FileLock::~FileLock() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

} // namespace registry
