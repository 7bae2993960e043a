#pragma once
// A Unix stream socket at a path, for requests between processes of one user: listening one
// connection at a time, connecting, and reading one bounded line within a deadline.

#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/un.h>
#include <variant>

namespace platform {

// The Unix socket address of `path`. Fails with "paths must not contain interior null bytes" or
// "path must be shorter than SUN_LEN".
util::Result<sockaddr_un> socket_address(const std::filesystem::path& path);

// Owns a connected socket's descriptor (close-on-exec) and closes it when it goes.
class Socket {
public:
  explicit Socket(int fd) : m_fd(fd) {}
  Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Socket& operator=(Socket&&) = delete;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// A connection a listener took, with the user id of the program at the other end (or the system
// error text when it could not be told).
struct Accepted {
  Socket socket;
  util::Result<uid_t> peer_uid;
};

// How reading a line ended.
enum class LineEnd {
  Newline,  // the line, its newline included
  Closed,   // the other end closed (or reset the connection) before a newline
  Limit,    // `limit` bytes came without a newline
  Deadline, // the deadline passed first
  Stopped,  // the listener was stopped meanwhile
};
struct LineRead {
  LineEnd end = LineEnd::Closed;
  std::string bytes;
};

// Why accept() failed: `transient` when the condition passes by itself (no descriptors, buffers or
// memory left for now), so the caller may wait a moment and go on serving.
struct AcceptFailure {
  bool transient = false;
  std::string text;
};

class SocketListener {
public:
  // Listens at `path`, made with mode 0600. A socket already there is removed first: the caller makes
  // sure that nothing else of its kind can be listening there (it holds a lock). Anything else at the
  // path is left and fails. The failure is "cannot listen at {path}: {why}".
  static util::Result<std::unique_ptr<SocketListener>> open(const std::filesystem::path& path);

  // Closes the socket and removes its file.
  ~SocketListener();
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

  // Waits for the next connection; none once stop() was called. The failure is the system error text
  // (a connection its client gave up before it was taken is passed over).
  util::Result<std::optional<Accepted>, AcceptFailure> accept();

  // Waits `pause`, or until stop() is called: whether it was.
  bool pause(std::chrono::milliseconds pause);

  // Reads one byte at a time (so that nothing after the newline is taken) until a newline, `limit`
  // bytes, the end of the stream, `deadline` after the call, or stop(). The failure is the system
  // error text.
  util::Result<LineRead> receive_line(const Socket& socket, std::size_t limit,
                                      std::chrono::milliseconds deadline);

  // Wakes accept() and receive_line(), from any thread; from then on they give none and Stopped.
  void stop();

private:
  SocketListener(int listen_fd, int wake_read, int wake_write, std::filesystem::path path);

  int m_listen_fd;
  int m_wake_read;
  int m_wake_write;
  std::filesystem::path m_path;
};

// Connects to the socket at `path`. The failure is the system error text with its error number, so
// that a caller can tell "nobody listens there" (ENOENT, ECONNREFUSED) from the rest.
struct ConnectFailure {
  int error_number = 0;
  std::string text;
};
std::variant<Socket, ConnectFailure> connect_to(const std::filesystem::path& path);

// receive_line for a connection of our own making, with nothing to stop it but the deadline.
util::Result<LineRead> receive_line(const Socket& socket, std::size_t limit,
                                    std::chrono::milliseconds deadline);

} // namespace platform
