#include "platform/session.hpp"

#include "util/os_error.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view k_x_socket_folder = "/tmp/.X11-unix/";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// The local socket of an X display such as ":0", ":1.0" or "unix:2"; nothing for "host:0", which is
// reached over the network.
std::optional<std::string> x_socket_path(const std::string& display) {
  std::string_view rest = display;
  if (rest.starts_with("unix:")) {
    rest.remove_prefix(4);
  }
  if (!rest.starts_with(':')) {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  const std::string_view number = rest.substr(0, digits);
  if (number.empty()) {
    return std::nullopt;
  }
  return std::string(k_x_socket_folder) + "X" + std::string(number);
}

enum class Namespace { Files, Abstract };

std::string connect_local(const std::string& path, Namespace where = Namespace::Files) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = where == Namespace::Abstract ? 1 : 0;
  if (offset + path.size() >= sizeof(address.sun_path)) {
    return "the path is too long for a socket";
  }
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // A path in the file system ends with its NUL; an abstract name starts with one and has no end mark.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return util::last_os_error();
  }
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  const std::string why = connected ? std::string() : util::last_os_error();
  ::close(fd);
  return why;
}

} // namespace

NamedDisplays named_displays(const SessionVariables& variables) {
  NamedDisplays named;
  if (const auto& name = variables.wayland_display) {
    if (name->starts_with('/')) {
      named.addresses.push_back({DisplayServer::Wayland, *name});
    } else if (variables.runtime_dir) {
      named.addresses.push_back({DisplayServer::Wayland, *variables.runtime_dir + "/" + *name});
    } else {
      named.unusable.push_back("WAYLAND_DISPLAY is " + *name + " but XDG_RUNTIME_DIR is not set");
    }
  }
  if (const auto& name = variables.display) {
    named.addresses.push_back({DisplayServer::X11, x_socket_path(*name)});
  }
  return named;
}

util::Result<std::vector<DisplayServer>> reachable_displays(const SessionVariables& variables,
                                                            const SocketProbe& probe) {
  if (!variables.wayland_display && !variables.display) {
    return util::fail("no display to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  NamedDisplays named = named_displays(variables);
  std::vector<DisplayServer> reachable;
  std::vector<std::string> reasons = std::move(named.unusable);
  for (const DisplayAddress& address : named.addresses) {
    const std::string why = address.socket_path ? probe(*address.socket_path) : std::string();
    if (why.empty()) {
      reachable.push_back(address.server);
    } else if (address.server == DisplayServer::Wayland) {
      reasons.push_back("no Wayland compositor answers at " + *address.socket_path + " (" + why + ")");
    } else {
      reasons.push_back("no X server answers at " + *address.socket_path + " (" + why + ")");
    }
  }
  if (!reachable.empty()) {
    return reachable;
  }
  std::string text = "no display to show it on: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i == 0 ? "" : "; ") + reasons[i];
  }
  return util::fail(text);
}

util::Result<std::vector<DisplayServer>> desktop_session() {
  // An X server on Linux also listens on the abstract twin of its socket's path, and some listen only
  // there; Xlib tries that one first too.
  const SocketProbe probe = [](const std::string& path) {
    if (path.starts_with(k_x_socket_folder) && connect_local(path, Namespace::Abstract).empty()) {
      return std::string();
    }
    return connect_local(path);
  };
  return reachable_displays({variable("WAYLAND_DISPLAY"), variable("DISPLAY"), variable("XDG_RUNTIME_DIR")},
                            probe);
}

} // namespace platform
