#pragma once
// What the plain benchmark programs share: a daemon's socket served by the benchmark itself, the
// registry that lists it, and the small helpers for timing figures. A failure throws, to be caught
// and printed by the benchmark's main.

#include "protocol/framing.hpp"
#include "protocol/local.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace bench_support {

using Steady = std::chrono::steady_clock;

// Throws `what` (with errno's text when set) unless `condition` holds.
inline void check(bool condition, const std::string& what) {
  if (!condition) {
    throw std::runtime_error(what + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  }
}

inline double ms_between(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The value below which `fraction` of `values` lie (nearest rank, rounded down); `values` not empty.
inline double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values.at(index);
}

// A listening socket at the daemon address of root_id (VELTO_USER_DIR set before).
inline int listen_at(const std::string& root_id) {
  const std::string path = protocol::control_address(root_id)->value;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  check(path.size() < sizeof address.sun_path, "socket path too long");
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  check(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind " + path);
  check(::listen(fd, 64) == 0, "listen");
  return fd;
}

// Accepts the hub's subscription and reads its request line.
inline int accept_subscriber(int listen_fd) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  check(fd >= 0, "accept");
  protocol::LineReader reader;
  check(reader.read_line(fd).kind == protocol::LineRead::Kind::Line, "read the subscribe request");
  return fd;
}

// Replaces `dir`/roots.json with one root per id, each at `dir`/{id}.
inline void write_registry(const std::filesystem::path& dir, const std::vector<std::string>& ids) {
  std::string text = R"({"roots":[)";
  for (std::size_t index = 0; index < ids.size(); ++index) {
    text += (index == 0 ? "" : ",");
    text += R"({"path":")" + (dir / ids[index]).string() + R"(","root_id":")" + ids[index] +
            R"(","server":"https://velto.example","added":1700000000})";
  }
  text += "]}";
  const auto temporary = dir / "roots.json.new";
  std::ofstream(temporary) << text;
  std::filesystem::rename(temporary, dir / "roots.json");
}

} // namespace bench_support
