#pragma once
// Operating-system calls about the running program: when this process began, a file's fingerprint,
// and starting a program as a new process.

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What tells one version of a file from another: modification time in nanoseconds since 1970,
// inode number and size in bytes.
struct FileFingerprint {
  std::int64_t modified_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool operator==(const FileFingerprint&) const = default;
};

// The fingerprint of the file at `path` (symbolic links followed); the failure is the system error text.
util::Result<FileFingerprint> file_fingerprint(const std::filesystem::path& path);

// When this process began, in nanoseconds since 1970. The kernel counts it in clock ticks; the value
// given is the end of that tick, so a process is never judged older than it is.
util::Result<std::int64_t> process_start_time_ns();

// Starts `program` as a new process with `arguments` after the program's own path, this process's
// environment with `extra_environment` (name, value) set on top, and the same standard input, output
// and error; no other descriptor passes to it. Does not wait for it. The failure is the system error
// text.
util::Result<void> spawn_program(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& extra_environment);

// The soft limit on open files before and after raising it to the hard limit. A desktop session
// starts programs with 1,024; a tray keeps a connection to each root's daemon, and a thousand roots
// outgrow that.
struct OpenFileLimit {
  std::uint64_t before = 0;
  std::uint64_t now = 0;
};
util::Result<OpenFileLimit> raise_open_file_limit();

// The soft limit on open files as it stands: one more than the highest descriptor number the
// process may open. None when it cannot be read or is unlimited.
std::optional<std::uint64_t> open_file_limit();

} // namespace platform
