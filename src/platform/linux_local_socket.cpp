#include "platform/local_socket.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int k_backlog = 16;

// Waits until `fd` can be read, `wake_fd` (when not -1) can be read, or `timeout` passes (-1: no
// limit). Which of them happened, or the system error text.
enum class Ready { Fd, Woken, TimedOut };
util::Result<Ready> wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t count = wake_fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return util::fail(util::last_os_error());
    }
    if (ready == 0) {
      return Ready::TimedOut;
    }
    if (count == 2 && fds[1].revents != 0) {
      return Ready::Woken;
    }
    return Ready::Fd;
  }
}

util::Result<LineRead> read_line(int fd, int wake_fd, std::size_t limit, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  LineRead read;
  while (read.bytes.size() < limit) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      read.end = LineEnd::Deadline;
      return read;
    }
    const auto ready = wait_readable(fd, wake_fd, static_cast<int>(left.count()));
    if (!ready) {
      return ready.failure();
    }
    if (*ready == Ready::Woken) {
      read.end = LineEnd::Stopped;
      return read;
    }
    if (*ready == Ready::TimedOut) {
      continue; // the next turn finds the deadline passed
    }
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got < 0 && errno != ECONNRESET) {
      return util::fail(util::last_os_error());
    }
    // A peer that closes with bytes of ours unread resets the connection: it ended all the same.
    if (got <= 0) {
      read.end = LineEnd::Closed;
      return read;
    }
    read.bytes.push_back(byte);
    if (byte == '\n') {
      read.end = LineEnd::Newline;
      return read;
    }
  }
  read.end = LineEnd::Limit;
  return read;
}

} // namespace

util::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) {
    return util::fail("paths must not contain interior null bytes");
  }
  sockaddr_un address{};
  // The path needs its terminating NUL inside the field, hence "shorter than".
  if (text.size() >= sizeof address.sun_path) {
    return util::fail("path must be shorter than SUN_LEN");
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

Socket::~Socket() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

SocketListener::SocketListener(int listen_fd, int wake_read, int wake_write, std::filesystem::path path)
    : m_listen_fd(listen_fd), m_wake_read(wake_read), m_wake_write(wake_write), m_path(std::move(path)) {}

util::Result<std::unique_ptr<SocketListener>> SocketListener::open(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& why) {
    return util::fail("cannot listen at " + path.string() + ": " + why);
  };
  const auto address = socket_address(path);
  if (!address) {
    return failed(address.error());
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      return failed("something other than a socket is there");
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return failed(util::last_os_error());
    }
  }
  int wake[2] = {-1, -1};
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    return failed(util::last_os_error());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Nobody can connect before listen(): the mode is right before the first connection can be made.
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    const std::string why = util::last_os_error();
    if (fd >= 0) {
      ::close(fd);
    }
    ::close(wake[0]);
    ::close(wake[1]);
    return failed(why);
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, k_backlog) != 0) {
    const std::string why = util::last_os_error();
    ::close(fd);
    ::unlink(path.c_str());
    ::close(wake[0]);
    ::close(wake[1]);
    return failed(why);
  }
  return std::unique_ptr<SocketListener>(new SocketListener(fd, wake[0], wake[1], path));
}

SocketListener::~SocketListener() {
  ::close(m_listen_fd);
  ::unlink(m_path.c_str());
  ::close(m_wake_read);
  ::close(m_wake_write);
}

util::Result<std::optional<Accepted>, AcceptFailure> SocketListener::accept() {
  for (;;) {
    const auto ready = wait_readable(m_listen_fd, m_wake_read, -1);
    if (!ready) {
      return AcceptFailure{false, ready.error()};
    }
    if (*ready == Ready::Woken) {
      return std::optional<Accepted>();
    }
    const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A client that gave up between poll and accept, or a signal: wait for the next one.
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) {
        continue;
      }
      const int error_number = errno;
      const bool transient = error_number == EMFILE || error_number == ENFILE || error_number == ENOBUFS ||
                             error_number == ENOMEM;
      return AcceptFailure{transient, util::os_error_text(error_number)};
    }
    return std::optional<Accepted>(Accepted{Socket(fd), peer_user_id(fd)});
  }
}

util::Result<LineRead> SocketListener::receive_line(const Socket& socket, std::size_t limit,
                                                    std::chrono::milliseconds deadline) {
  return read_line(socket.fd(), m_wake_read, limit, deadline);
}

bool SocketListener::pause(std::chrono::milliseconds pause) {
  const auto ready = wait_readable(m_wake_read, -1, static_cast<int>(pause.count()));
  return ready && *ready == Ready::Fd;
}

void SocketListener::stop() {
  // The byte stays unread, so every later wait wakes at once too.
  const char byte = 0;
  while (::write(m_wake_write, &byte, 1) < 0 && errno == EINTR) {
  }
}

std::variant<Socket, ConnectFailure> connect_to(const std::filesystem::path& path) {
  const auto address = socket_address(path);
  if (!address) {
    return ConnectFailure{EINVAL, address.error()};
  }
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) {
    const int error_number = errno;
    return ConnectFailure{error_number, util::os_error_text(error_number)};
  }
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    const int error_number = errno;
    return ConnectFailure{error_number, util::os_error_text(error_number)};
  }
  return socket;
}

util::Result<LineRead> receive_line(const Socket& socket, std::size_t limit,
                                    std::chrono::milliseconds deadline) {
  return read_line(socket.fd(), -1, limit, deadline);
}

} // namespace platform
