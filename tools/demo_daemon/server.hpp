#pragma once
// The daemon's control socket: claimed at the root's address, accepted on, removed at the end.

#include "util/result.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace demo {

class ControlSocket {
public:
  // Listens at `path` on a Unix-domain stream socket that only this user can connect to. A socket
  // file there that nobody accepts on (left by a daemon that died) is removed first; when a live
  // daemon accepts there, or something else is in the way, it fails and touches nothing.
  static util::Result<std::unique_ptr<ControlSocket>> listen(const std::filesystem::path& path);
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // Accepts connections until close(), handing each to `serve` on a thread of its own (detached:
  // `serve` and what it uses must outlive the process's threads).
  void run(const std::function<void(int fd)>& serve);

  // Stops accepting and removes the socket file. Safe from another thread.
  void close();

  const std::filesystem::path& path() const { return m_path; }

private:
  ControlSocket(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::filesystem::path m_path;
  std::atomic<bool> m_closed{false};
};

} // namespace demo
