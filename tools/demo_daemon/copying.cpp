#include "demo_daemon/copying.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <utility>

namespace demo {
namespace fs = std::filesystem;
namespace {

class Descriptor {
public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

private:
  int m_fd;
};

util::Failure cannot(const char* what, const fs::path& path, int error) {
  return util::fail(std::string("cannot ") + what + " " + path.string() + ": " + util::os_error_text(error));
}

} // namespace

util::Result<std::uint64_t> copy_file_into(const fs::path& source, const fs::path& target,
                                           Placement placement) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) {
    return cannot("read", source, errno);
  }
  struct stat info{};
  if (::fstat(in.get(), &info) != 0) {
    return cannot("read", source, errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return util::fail("cannot read " + source.string() + ": it is no longer a file");
  }
  const bool replace = placement == Placement::Replace;
  const fs::path temporary = replace ? fs::path(target.string() + ".copying") : target;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  Descriptor out(::open(temporary.c_str(), flags, info.st_mode & 07777));
  if (out.get() < 0) {
    return cannot("write", temporary, errno);
  }
  std::array<char, 65536> buffer{};
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      ::unlink(temporary.c_str());
      return cannot("read", source, error);
    }
    if (got == 0) {
      break;
    }
    if (auto wrote =
            platform::write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        !wrote) {
      ::unlink(temporary.c_str());
      return util::fail("cannot write " + temporary.string() + ": " + wrote.error());
    }
    copied += static_cast<std::uint64_t>(got);
  }
  const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, info.st_mtim};
  ::futimens(out.get(), times.data());
  if (::close(out.release()) != 0 || (replace && ::rename(temporary.c_str(), target.c_str()) != 0)) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return cannot("write", target, error);
  }
  return copied;
}

util::Result<std::uint64_t> copy_entry(const fs::path& source, const fs::path& target) {
  struct stat info{};
  if (::lstat(source.c_str(), &info) != 0) {
    return cannot("read", source, errno);
  }
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    const auto link = fs::read_symlink(source, error);
    if (error) {
      return cannot("read", source, error.value());
    }
    fs::create_symlink(link, target, error);
    if (error) {
      return cannot("make", target, error.value());
    }
    return std::uint64_t{1};
  }
  if (S_ISDIR(info.st_mode)) {
    if (::mkdir(target.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
      return cannot("make", target, errno);
    }
    std::uint64_t objects = 1;
    std::error_code error;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
      auto copied = copy_entry(it->path(), target / it->path().filename());
      if (!copied) {
        return copied;
      }
      objects += *copied;
    }
    if (error) {
      return cannot("read", source, error.value());
    }
    return objects;
  }
  auto copied = copy_file_into(source, target, Placement::Create);
  if (!copied) {
    return copied.failure();
  }
  return std::uint64_t{1};
}

} // namespace demo
