#pragma once
// Test helpers for the process's descriptors: the number the next one gets, and a soft limit on open
// files lowered for a scope.

#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {

// The number the kernel gives the next descriptor this process opens: the lowest free one.
inline int lowest_free_descriptor() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    throw std::runtime_error("no descriptor is free");
  }
  ::close(fd);
  return fd;
}

// Sets the soft limit on open files, and puts the old one back when it goes.
class SoftFileLimit {
public:
  explicit SoftFileLimit(std::uint64_t soft) {
    if (::getrlimit(RLIMIT_NOFILE, &m_old) != 0) {
      throw std::runtime_error("getrlimit failed");
    }
    rlimit lowered = m_old;
    lowered.rlim_cur = soft;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
      throw std::runtime_error("setrlimit failed");
    }
  }
  ~SoftFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
  SoftFileLimit(const SoftFileLimit&) = delete;
  SoftFileLimit& operator=(const SoftFileLimit&) = delete;

private:
  rlimit m_old{};
};

} // namespace testing_support
