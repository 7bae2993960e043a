#include "platform/session.hpp"

#include "platform/x_setup.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <fstream>
#include <poll.h>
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

// What an X display name such as ":0", ":1.0", "unix:2" or "host:0" says: whether it is one, and
// its local socket when it is not reached over the network. Qt refuses names of any other shape
// (":1.0junk") with its own lines, so they are found here.
struct XDisplayName {
  bool valid = false;
  std::optional<std::string> socket_path;
  std::string number;
};

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

XDisplayName read_x_display_name(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) {
    return {};
  }
  const std::string_view host = std::string_view(display).substr(0, colon);
  const std::string_view rest = std::string_view(display).substr(colon + 1);
  const std::size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  if (!all_digits(number) || (dot != std::string_view::npos && !all_digits(rest.substr(dot + 1)))) {
    return {};
  }
  if (!host.empty() && host != "unix") {
    return {true, std::nullopt, std::string(number)};
  }
  return {true, std::string(k_x_socket_folder) + "X" + std::string(number), std::string(number)};
}

enum class Namespace { Files, Abstract };

// A connected socket, or the system error.
struct Connected {
  int fd = -1;
  std::string why;
};

Connected connect_local(const std::string& path, Namespace where = Namespace::Files) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = where == Namespace::Abstract ? 1 : 0;
  if (offset + path.size() >= sizeof(address.sun_path)) {
    return {-1, "the path is too long for a socket"};
  }
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // A path in the file system ends with its NUL; an abstract name starts with one and has no end mark.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return {-1, util::last_os_error()};
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const std::string why = util::last_os_error();
    ::close(fd);
    return {-1, why};
  }
  return {fd, ""};
}

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    return "";
  }
  return std::string(name.data());
}

std::vector<XAuthEntry> this_users_x_authority() {
  std::string path;
  if (const auto named = variable("XAUTHORITY")) {
    path = *named;
  } else if (const auto home = variable("HOME")) {
    path = *home + "/.Xauthority";
  } else {
    return {};
  }
  // An authority file holds a few entries per display; a larger one is not read whole.
  constexpr std::size_t k_limit = 1 << 20;
  std::ifstream file(path, std::ios::binary);
  std::string bytes(k_limit, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return read_x_authority(bytes);
}

// What a server said to a first request: its bytes once `enough` holds, or why nothing came.
struct FirstAnswer {
  std::string bytes;
  std::optional<DisplayFault> fault;
};

FirstAnswer ask_first(int fd, const std::string& request, const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds limit) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return {"", DisplayFault{DisplayFault::Kind::NoAnswer, "cannot send it a request: " + util::last_os_error()}};
  }
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!enough(answer)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&waiting, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return {"", DisplayFault{DisplayFault::Kind::NoAnswer, "it took the connection and did not answer within " +
                                                                 std::to_string(limit.count()) + " ms"}};
    }
    // An X server's accepting answer runs on for kilobytes; its first bytes are enough.
    std::array<char, 4096> chunk{};
    const auto got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return {"", DisplayFault{DisplayFault::Kind::NoAnswer,
                               got == 0 ? std::string("it closed the connection") : util::last_os_error()}};
    }
    answer.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return {answer, std::nullopt};
}

// Sets up an X connection on `fd` as Xlib would: none when the server accepts.
std::optional<DisplayFault> set_up_x_connection(int fd, const std::string& display,
                                                std::chrono::milliseconds limit) {
  const auto cookie = choose_x_cookie(this_users_x_authority(), host_name(), read_x_display_name(display).number);
  const auto first = ask_first(fd, x_setup_request(cookie),
                               [](const std::string& bytes) { return read_x_setup_answer(bytes).has_value(); },
                               limit);
  if (first.fault) {
    return first.fault;
  }
  const auto answer = read_x_setup_answer(first.bytes);
  if (answer->accepted) {
    return std::nullopt;
  }
  return DisplayFault{DisplayFault::Kind::Refused, answer->reason};
}

// Asks a Wayland compositor for a round trip (wl_display.sync, as every client's first exchange ends):
// a socket that takes connections and never answers would hang the toolkit's start.
std::optional<DisplayFault> round_trip_wayland(int fd, std::chrono::milliseconds limit) {
  // In the host's byte order: wl_display (object 1), request 0 of 12 bytes, the new callback's id 2.
  const std::array<std::uint32_t, 3> sync = {1, (12U << 16U) | 0U, 2};
  std::string request(sizeof sync, '\0');
  std::memcpy(request.data(), sync.data(), sizeof sync);
  // Any whole event header is an answer: the callback's done, or an error.
  return ask_first(fd, request, [](const std::string& bytes) { return bytes.size() >= 8; }, limit).fault;
}

} // namespace

NamedDisplays named_displays(const SessionVariables& variables) {
  NamedDisplays named;
  if (const auto& name = variables.wayland_display) {
    if (name->starts_with('/')) {
      named.addresses.push_back({DisplayServer::Wayland, *name, *name});
    } else if (variables.runtime_dir) {
      named.addresses.push_back({DisplayServer::Wayland, *variables.runtime_dir + "/" + *name, *name});
    } else {
      named.unusable.push_back("WAYLAND_DISPLAY is " + *name + " but XDG_RUNTIME_DIR is not set");
    }
  }
  if (const auto& name = variables.display) {
    const XDisplayName x = read_x_display_name(*name);
    if (x.valid) {
      named.addresses.push_back({DisplayServer::X11, x.socket_path, *name});
    } else {
      named.unusable.push_back("DISPLAY is " + *name + ", which names no X display");
    }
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
    const auto fault = address.socket_path ? probe(address) : std::nullopt;
    if (!fault) {
      reachable.push_back(address.server);
    } else if (fault->kind == DisplayFault::Kind::Refused) {
      reasons.push_back(std::string(address.server == DisplayServer::Wayland ? "the Wayland compositor "
                                                                              : "the X display ") +
                        address.name + " refused the connection: " + fault->why);
    } else if (address.server == DisplayServer::Wayland) {
      reasons.push_back("no Wayland compositor answers at " + *address.socket_path + " (" + fault->why + ")");
    } else {
      reasons.push_back("no X server answers at " + *address.socket_path + " (" + fault->why + ")");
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

util::Result<std::vector<DisplayServer>> desktop_session(std::chrono::milliseconds answer_limit) {
  // An X server on Linux also listens on the abstract twin of its socket's path, and some listen only
  // there; Xlib tries that one first too.
  const SocketProbe probe = [answer_limit](const DisplayAddress& address) -> std::optional<DisplayFault> {
    const std::string& path = *address.socket_path;
    Connected connected{-1, ""};
    if (address.server == DisplayServer::X11) {
      connected = connect_local(path, Namespace::Abstract);
    }
    if (connected.fd < 0) {
      connected = connect_local(path);
    }
    if (connected.fd < 0) {
      return DisplayFault{DisplayFault::Kind::NoAnswer, connected.why};
    }
    const std::optional<DisplayFault> fault = address.server == DisplayServer::X11
                                                  ? set_up_x_connection(connected.fd, address.name, answer_limit)
                                                  : round_trip_wayland(connected.fd, answer_limit);
    ::close(connected.fd);
    return fault;
  };
  return reachable_displays({variable("WAYLAND_DISPLAY"), variable("DISPLAY"), variable("XDG_RUNTIME_DIR")},
                            probe);
}

} // namespace platform
