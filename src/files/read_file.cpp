#include "files/read_file.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

util::Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking, so that opening a FIFO nobody writes to returns at once; the type is then checked
  // on what was opened, so a link swapped in between cannot slip a device past the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return util::fail(util::last_os_error());
  }
  const auto give_up = [fd](std::string text) {
    ::close(fd);
    return util::fail(std::move(text));
  };
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    return give_up(util::last_os_error());
  }
  if (S_ISDIR(info.st_mode)) {
    // What reading a folder would have said.
    return give_up(util::os_error_text(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    return give_up("not a regular file");
  }
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return give_up(too_large);
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return give_up(util::last_os_error());
    }
    if (got == 0) {
      break;
    }
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(got) > limit) {
      return give_up(too_large);
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

} // namespace files
