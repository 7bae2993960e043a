#pragma once
// An exclusive flock on a lock file, held until the object goes; the lock file itself is never
// removed. flock, not fcntl locks: a process keeps it even when another descriptor to the file closes.

#include "util/result.hpp"

#include <chrono>
#include <filesystem>

namespace files {

class FileLock {
public:
  enum class Outcome { Locked, Busy };

  // Opens the lock file, creating it (0600) when it is missing. The failure is the system error text.
  static util::Result<FileLock> open(const std::filesystem::path& path);

  // Opens the lock file only when it is there, creating nothing: for asking whether anyone holds it.
  // The failure is the system error text.
  static util::Result<FileLock> open_existing(const std::filesystem::path& path);

  // Tries the exclusive lock without blocking. The failure is the system error text.
  util::Result<Outcome> try_lock();

  // Tries every `retry` until `patience` has passed since the first try (monotonic clock).
  util::Result<Outcome> lock_within(std::chrono::milliseconds patience, std::chrono::milliseconds retry);

  // The open descriptor (close-on-exec: a program started meanwhile never inherits the lock), for
  // telling which file is locked.
  int fd() const { return m_fd; }

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

private:
  explicit FileLock(int fd) : m_fd(fd) {}
  int m_fd;
};

} // namespace files
