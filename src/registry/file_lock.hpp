#pragma once
// An exclusive flock held for the object's life; the lock file itself is never removed.
// flock, not fcntl locks: a process keeps it even when another descriptor to the file closes.

#include "util/result.hpp"

#include <chrono>
#include <filesystem>

namespace registry {

class FileLock {
public:
  enum class Outcome { Locked, Busy };

  // Opens (creating, 0666 before the umask) the lock file. Failure: "cannot open {path}: {error}".
  static util::Result<FileLock> open(const std::filesystem::path& path);

  // Tries the exclusive lock without blocking. Failure: "cannot lock {path}: {error}".
  util::Result<Outcome> try_lock();

  // Tries every `retry` until `patience` has passed since the first try (monotonic clock).
  util::Result<Outcome> lock_within(std::chrono::milliseconds patience, std::chrono::milliseconds retry);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

private:
  FileLock(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::filesystem::path m_path;
};

} // namespace registry
