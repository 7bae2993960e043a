#include "registry/write_atomic.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace registry {
util::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return util::fail(util::last_os_error());
    }
    if (written == 0) {
      return util::fail("failed to write whole buffer");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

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

util::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::filesystem::path temporary =
      folder / (path.filename().string() + "." + std::to_string(::getpid()) + ".new");

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
  if (auto written = write_all(fd, bytes); !written) {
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
  return flush_folder(folder);
}

util::Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      const std::string error = util::last_os_error();
      ::close(fd);
      return util::fail(error);
    }
    if (got == 0) {
      break;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

} // namespace registry
