#include "support/fake_daemon.hpp"

#include "platform/platform.hpp"
#include "protocol/framing.hpp"
#include "protocol/local.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {
namespace {

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    throw std::runtime_error("socket path too long for a fake daemon: " + text);
  }
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

// Binds a new socket at path; the caller listens on it or not.
int bound_socket(const std::filesystem::path& path) {
  const sockaddr_un address = address_of(path);
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::runtime_error("socket: " + util::last_os_error());
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const std::string error = util::last_os_error();
    ::close(fd);
    throw std::runtime_error("bind " + path.string() + ": " + error);
  }
  return fd;
}

} // namespace

FakeStep read_request() {
  return {FakeStep::Kind::Read, {}};
}
FakeStep write_bytes(std::string bytes) {
  return {FakeStep::Kind::Write, std::move(bytes)};
}
FakeStep write_line(std::string json) {
  return {FakeStep::Kind::Write, std::move(json) + "\n"};
}
FakeStep close_connection() {
  return {FakeStep::Kind::Close, {}};
}
FakeStep hold_open() {
  return {FakeStep::Kind::Hold, {}};
}

FakeScript FakeDaemon::answer(const std::vector<std::string>& lines) {
  FakeScript script{read_request()};
  for (const auto& json : lines) {
    script.push_back(write_line(json));
  }
  return script;
}

FakeDaemon::FakeDaemon(std::string_view root_id, std::vector<FakeScript> scripts)
    : m_scripts(std::move(scripts)) {
  if (m_scripts.empty()) {
    m_scripts.emplace_back(); // accept and close at once
  }
  const auto address = protocol::control_address(root_id);
  if (!address) {
    throw std::runtime_error("a fake daemon needs a user directory");
  }
  m_path = address->value;
  // Bound and listening under another name first, then moved into place: a tray that watches the
  // folder connects as soon as the name appears, and a real daemon's moment between bind and listen
  // would send it to its first retry, which tests set long.
  const std::filesystem::path making = m_path.parent_path() / ("." + m_path.filename().string() + ".making");
  m_listen_fd = bound_socket(making);
  if (::listen(m_listen_fd, 16) != 0) {
    const std::string error = util::last_os_error();
    ::close(m_listen_fd);
    throw std::runtime_error("listen: " + error);
  }
  std::error_code moved;
  std::filesystem::rename(making, m_path, moved);
  if (moved) {
    ::close(m_listen_fd);
    throw std::runtime_error("rename " + making.string() + ": " + moved.message());
  }
  m_acceptor = std::thread([this] { accept_loop(); });
}

FakeDaemon::~FakeDaemon() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Wakes the blocked accept and every blocked read; held connections wake on the condition.
    ::shutdown(m_listen_fd, SHUT_RDWR);
    for (const int fd : m_open_fds) {
      ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
  }
  m_acceptor.join();
  // The acceptor has ended, so no server thread is added any more.
  for (auto& server : m_servers) {
    server.join();
  }
  ::close(m_listen_fd);
  std::error_code ignored;
  std::filesystem::remove(m_path, ignored);
}

void FakeDaemon::accept_loop() {
  for (;;) {
    // Waits in poll, not in accept: the kernel reserves the lowest free descriptor number for a
    // blocked accept, unseen in /proc/self/fd, and tests that count descriptors would find it taken.
    pollfd waiting{.fd = m_listen_fd, .events = POLLIN, .revents = 0};
    if (::poll(&waiting, 1, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    const int error_number = errno;
    const std::lock_guard lock(m_mutex);
    if (m_stopping) {
      if (fd >= 0) {
        ::close(fd);
      }
      return;
    }
    if (fd < 0) {
      if (error_number == EINTR || error_number == ECONNABORTED) {
        continue;
      }
      return;
    }
    const FakeScript& script = m_scripts[std::min(m_accepted, m_scripts.size() - 1)];
    ++m_accepted;
    m_open_fds.insert(fd);
    m_servers.emplace_back([this, fd, &script] { serve(fd, script); });
    m_changed.notify_all();
  }
}

void FakeDaemon::serve(int fd, const FakeScript& script) {
  protocol::LineReader reader;
  for (const auto& step : script) {
    bool go_on = true;
    switch (step.kind) {
    case FakeStep::Kind::Read: {
      protocol::LineRead got = reader.read_line(fd);
      go_on = got.kind == protocol::LineRead::Kind::Line;
      if (go_on) {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(got.line));
        m_changed.notify_all();
      }
      break;
    }
    case FakeStep::Kind::Write:
      go_on = platform::write_all(fd, step.bytes).has_value();
      break;
    case FakeStep::Kind::Close:
      go_on = false;
      break;
    case FakeStep::Kind::Hold:
      hold(fd);
      go_on = false;
      break;
    }
    if (!go_on) {
      break;
    }
  }
  // Closed under the lock, so that the destructor never shuts down a number already reused.
  const std::lock_guard lock(m_mutex);
  m_open_fds.erase(fd);
  ::close(fd);
}

void FakeDaemon::hold(int fd) {
  std::size_t next = 0;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stopping || next < m_pushed.size(); });
    if (m_stopping) {
      return;
    }
    const std::string bytes = m_pushed[next++] + "\n";
    lock.unlock();
    const bool sent = platform::write_all(fd, bytes).has_value();
    lock.lock();
    if (!sent) {
      return;
    }
  }
}

std::vector<std::string> FakeDaemon::requests() const {
  const std::lock_guard lock(m_mutex);
  return m_requests;
}

std::size_t FakeDaemon::connections() const {
  const std::lock_guard lock(m_mutex);
  return m_accepted;
}

bool FakeDaemon::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_requests.size() >= count; });
}

void FakeDaemon::push(std::string json) {
  const std::lock_guard lock(m_mutex);
  m_pushed.push_back(std::move(json));
  m_changed.notify_all();
}

void make_stale_socket(const std::filesystem::path& path) {
  ::close(bound_socket(path));
}

} // namespace testing_support
