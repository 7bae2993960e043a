#include "files/write_atomic.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

util::Result<void> flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  auto flushed = platform::flush_to_storage(fd);
  ::close(fd);
  return flushed;
}

} // namespace

util::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::filesystem::path temporary =
      folder / (path.filename().string() + "." + std::to_string(::getpid()) + ".new");

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  const auto give_up = [&](util::Result<void> failure, bool still_open) {
    if (still_open) {
      ::close(fd);
    }
    ::unlink(temporary.c_str());
    return failure;
  };
  if (auto written = platform::write_all(fd, bytes); !written) {
    return give_up(std::move(written), true);
  }
  if (auto flushed = platform::flush_to_storage(fd); !flushed) {
    return give_up(std::move(flushed), true);
  }
  if (::close(fd) != 0) {
    return give_up(util::fail(util::last_os_error()), false);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return give_up(util::fail(util::last_os_error()), false);
  }
  // Writers killed mid-write leave theirs behind; without this they would gather for ever.
  remove_temporaries_of_dead_writers(path);
  return flush_folder(folder);
}

namespace {

// Removes the "{name}.{pid}.new" temporaries of `path` for which `remove(pid)` holds.
template <typename Predicate> void remove_temporaries(const std::filesystem::path& path, Predicate remove) {
  const std::string prefix = path.filename().string() + ".";
  const std::string suffix = ".new";
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view pid(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    if (pid.size() <= 9 && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        remove(static_cast<pid_t>(std::stol(std::string(pid))))) {
      std::error_code ignored;
      std::filesystem::remove(item.path(), ignored);
    }
  }
}

} // namespace

void remove_dead_temporaries(const std::filesystem::path& path) {
  remove_temporaries(path, [](pid_t) { return true; });
}

void remove_temporaries_of_dead_writers(const std::filesystem::path& path) {
  remove_temporaries(path, [](pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; });
}

} // namespace files
