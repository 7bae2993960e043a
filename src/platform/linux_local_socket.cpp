#include "platform/local_socket.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr int k_backlog = 16;

// Adds the next byte to `bytes` if one is there now, without waiting: whether it did, or found the
// stream's end, or nothing yet.
enum class Byte { Taken, Closed, None };
util::Result<Byte> take_byte(int fd, std::string& bytes) {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && errno == EAGAIN) {
      return Byte::None;
    }
    // A peer that closes with bytes of ours unread resets the connection: it ended all the same.
    if (got < 0 && errno != ECONNRESET) {
      return util::fail(util::last_os_error());
    }
    if (got <= 0) {
      return Byte::Closed;
    }
    bytes.push_back(byte);
    return Byte::Taken;
  }
}

// Polls `fds` until one is ready or `timeout` passes (-1: no limit), going on after signals; the count
// of ready ones, or the system error text.
util::Result<int> poll_fds(std::vector<pollfd>& fds, int timeout_ms) {
  for (;;) {
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return util::fail(util::last_os_error());
    }
    return ready;
  }
}

// A limit as poll takes it: -1 for none.
int poll_timeout(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) {
    return -1;
  }
  return static_cast<int>(std::clamp<std::int64_t>(limit->count(), 0, std::numeric_limits<int>::max()));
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

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

SocketListener::SocketListener(int listen_fd, int wake_read, int wake_write, std::filesystem::path path,
                               std::optional<FileIdentity> socket_file)
    : m_listen_fd(listen_fd), m_wake_read(wake_read), m_wake_write(wake_write), m_path(std::move(path)),
      m_socket_file(socket_file) {}

util::Result<std::unique_ptr<SocketListener>> SocketListener::open(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& why) {
    return util::fail("cannot listen at " + path.string() + ": " + why);
  };
  const auto address = socket_address(path);
  if (!address) {
    return failed(address.error());
  }
  struct stat info{};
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
  // Not blocking: a client that gives up between the wait and accept() must not stop the listener.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  // Which file is ours, so that one made at the path later (by a tray that took over after the user
  // directory was made again) is never removed in its place.
  auto socket_file = file_identity(path, Links::Keep);
  return std::unique_ptr<SocketListener>(new SocketListener(
      fd, wake[0], wake[1], path, socket_file ? *socket_file : std::optional<FileIdentity>()));
}

SocketListener::~SocketListener() {
  ::close(m_listen_fd);
  const auto at_path = file_identity(m_path, Links::Keep);
  if (!m_socket_file || (at_path && *at_path == m_socket_file)) {
    ::unlink(m_path.c_str());
  }
  ::close(m_wake_read);
  ::close(m_wake_write);
}

util::Result<ListenerWake> SocketListener::wait(const std::vector<const Socket*>& connections,
                                                NewConnections new_connections,
                                                std::optional<std::chrono::milliseconds> limit) {
  std::vector<pollfd> fds;
  fds.reserve(connections.size() + 2);
  fds.push_back({m_wake_read, POLLIN, 0});
  // Left out, the listening socket is there with nothing to watch (-1 is passed over by poll).
  fds.push_back({new_connections == NewConnections::Watched ? m_listen_fd : -1, POLLIN, 0});
  for (const Socket* connection : connections) {
    fds.push_back({connection->fd(), POLLIN, 0});
  }
  const auto ready = poll_fds(fds, poll_timeout(limit));
  if (!ready) {
    return ready.failure();
  }
  ListenerWake wake;
  wake.stopped = fds[0].revents != 0;
  wake.connection_waiting = fds[1].revents != 0;
  for (std::size_t index = 2; index < fds.size(); ++index) {
    if (fds[index].revents != 0) {
      wake.readable.push_back(index - 2);
    }
  }
  return wake;
}

util::Result<std::optional<Accepted>, AcceptFailure> SocketListener::accept() {
  for (;;) {
    const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      return std::optional<Accepted>(Accepted{Socket(fd), peer_user_id(fd)});
    }
    // A client that gave up before it was taken is passed over.
    if (errno == EINTR || errno == ECONNABORTED) {
      continue;
    }
    if (errno == EAGAIN) {
      return std::optional<Accepted>();
    }
    const int error_number = errno;
    const bool transient =
        error_number == EMFILE || error_number == ENFILE || error_number == ENOBUFS || error_number == ENOMEM;
    return AcceptFailure{transient, util::os_error_text(error_number)};
  }
}

void SocketListener::stop() {
  // The byte stays unread, so every later wait wakes at once too.
  const char byte = 0;
  while (::write(m_wake_write, &byte, 1) < 0 && errno == EINTR) {
  }
}

util::Result<bool> continue_line(const Socket& socket, std::size_t limit, LineRead& line) {
  while (line.bytes.size() < limit) {
    const auto byte = take_byte(socket.fd(), line.bytes);
    if (!byte) {
      return byte.failure();
    }
    if (*byte == Byte::None) {
      return false;
    }
    if (*byte == Byte::Closed) {
      line.end = LineEnd::Closed;
      return true;
    }
    if (line.bytes.back() == '\n') {
      line.end = LineEnd::Newline;
      return true;
    }
  }
  line.end = LineEnd::Limit;
  return true;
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
  const auto until = std::chrono::steady_clock::now() + deadline;
  LineRead read;
  for (;;) {
    const auto ended = continue_line(socket, limit, read);
    if (!ended) {
      return ended.failure();
    }
    if (*ended) {
      return read;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      read.end = LineEnd::Deadline;
      return read;
    }
    std::vector<pollfd> fds{{socket.fd(), POLLIN, 0}};
    if (const auto ready = poll_fds(fds, poll_timeout(left)); !ready) {
      return ready.failure();
    }
  }
}

} // namespace platform
