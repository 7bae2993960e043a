#pragma once
// A Unix stream socket at a path, for requests between processes of one user: listening, with one
// wait over the listening socket and the connections it took, connecting, and reading one bounded line.

#include "platform/file_identity.hpp"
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
#include <vector>

namespace platform {

// The Unix socket address of `path`. Fails with "paths must not contain interior null bytes" or
// "path must be shorter than SUN_LEN".
util::Result<sockaddr_un> socket_address(const std::filesystem::path& path);

// Owns a connected socket's descriptor (close-on-exec) and closes it when it goes.
class Socket {
public:
  explicit Socket(int fd) : m_fd(fd) {}
  Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  // Closes its own descriptor and takes the other's.
  Socket& operator=(Socket&& other) noexcept;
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

// What ended a listener's wait.
struct ListenerWake {
  bool stopped = false;              // stop() was called
  bool connection_waiting = false;   // accept() has a connection to take
  std::vector<std::size_t> readable; // the connections (by their place in the list) with bytes or their end
};

// Whether a listener's wait also ends for a connection waiting to be taken.
enum class NewConnections { Watched, Ignored };

class SocketListener {
public:
  // Listens at `path`, made with mode 0600. A socket already there is removed first: the caller makes
  // sure that nothing else of its kind can be listening there (it holds a lock). Anything else at the
  // path is left and fails. The failure is "cannot listen at {path}: {why}".
  static util::Result<std::unique_ptr<SocketListener>> open(const std::filesystem::path& path);

  // Closes the socket, and removes its file unless another file has taken its name meanwhile.
  ~SocketListener();
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

  // Sleeps until stop(), a connection waits to be taken (when watched), one of `connections` can be
  // read, or `limit` passes (none: no limit). The failure is the system error text.
  util::Result<ListenerWake> wait(const std::vector<const Socket*>& connections,
                                  NewConnections new_connections,
                                  std::optional<std::chrono::milliseconds> limit);

  // Takes a connection that waits, without waiting for one: none when none waits (or one its client
  // gave up on). The failure is the system error text.
  util::Result<std::optional<Accepted>, AcceptFailure> accept();

  // The socket file made at the path when listening began (none when it could not be told): whether
  // the path still names it.
  const std::optional<FileIdentity>& socket_file() const { return m_socket_file; }

  // Wakes wait(), from any thread; from then on every wait ends at once, stopped.
  void stop();

private:
  SocketListener(int listen_fd, int wake_read, int wake_write, std::filesystem::path path,
                 std::optional<FileIdentity> socket_file);

  int m_listen_fd;
  int m_wake_read;
  int m_wake_write;
  std::filesystem::path m_path;
  std::optional<FileIdentity> m_socket_file;
};

// Adds to `line` what `socket` holds now, without waiting, one byte at a time up to its first
// newline, so that nothing after it is taken: true once the line ended (`line.end` is then Newline,
// Closed or Limit, `limit` bytes counting `line.bytes` from before), false while more is to come. The
// failure is the system error text.
util::Result<bool> continue_line(const Socket& socket, std::size_t limit, LineRead& line);

// Connects to the socket at `path`. The failure is the system error text with its error number, so
// that a caller can tell "nobody listens there" (ENOENT, ECONNREFUSED) from the rest.
struct ConnectFailure {
  int error_number = 0;
  std::string text;
};
std::variant<Socket, ConnectFailure> connect_to(const std::filesystem::path& path);

// Reads one byte at a time (so that nothing after the newline is taken) until a newline, `limit`
// bytes, the end of the stream, or `deadline` after the call. The failure is the system error text.
util::Result<LineRead> receive_line(const Socket& socket, std::size_t limit,
                                    std::chrono::milliseconds deadline);

} // namespace platform
