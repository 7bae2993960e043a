#include "demo_daemon/server.hpp"

#include "platform/platform.hpp"
#include "util/os_error.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <thread>

namespace demo {
namespace {

constexpr int k_backlog = 64;

// Whether some program accepts connections at a socket path.
bool someone_accepts(const sockaddr_un& address) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  const bool accepted = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return accepted;
}

} // namespace

util::Result<std::unique_ptr<ControlSocket>> ControlSocket::listen(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= platform::socket_path_capacity()) {
    return util::fail("cannot listen at " + text + ": path must be shorter than SUN_LEN");
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());

  struct stat info{};
  if (::lstat(text.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      return util::fail("cannot listen at " + text + ": something other than a socket is there");
    }
    if (someone_accepts(address)) {
      return util::fail("another daemon already answers at " + text +
                        ", so this one does not start; stop that one first");
    }
    if (::unlink(text.c_str()) != 0 && errno != ENOENT) {
      return util::fail("cannot remove the stale socket " + text + ": " + util::last_os_error());
    }
    std::cerr << "velto-demo-daemon: removed " << text << ", left by a daemon that no longer runs\n";
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return util::fail("cannot listen at " + text + ": " + util::last_os_error());
  }
  // Only this user may connect: the socket is made without group or other permissions.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0 || ::chmod(text.c_str(), 0600) != 0 || ::listen(fd, k_backlog) != 0) {
    const int error = bound != 0 ? bind_error : errno;
    ::close(fd);
    if (bound == 0) {
      ::unlink(text.c_str());
    }
    return util::fail("cannot listen at " + text + ": " + util::os_error_text(error));
  }
  return std::unique_ptr<ControlSocket>(new ControlSocket(fd, path));
}

ControlSocket::~ControlSocket() {
  close();
  ::close(m_fd);
}

void ControlSocket::run(const std::function<void(int fd)>& serve) {
  while (!m_closed) {
    const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        continue;
      }
      return; // closed
    }
    try {
      std::thread(serve, connection).detach();
    } catch (const std::system_error&) {
      ::close(connection); // no thread to serve it: the client sees the connection close
    }
  }
}

void ControlSocket::close() {
  if (!m_closed.exchange(true)) {
    ::unlink(m_path.c_str());
    ::shutdown(m_fd, SHUT_RDWR);
  }
}

} // namespace demo
