#include "platform/session.hpp"

#include "platform/x_setup.hpp"
#include "util/os_error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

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

// What an X display name says, read as Xlib reads "[protocol/]host:number[.screen]": whether it is
// one, and how it is reached (a local socket, TCP, or neither when it names a socket's path, which
// only some systems know). Qt refuses names of any other shape (":1.0junk") with its own lines, so
// they are found here.
struct XDisplayName {
  bool valid = false;
  std::optional<std::string> socket_path;
  std::optional<XTcpDisplay> tcp;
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
  const std::string_view rest = std::string_view(display).substr(colon + 1);
  const std::size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  if (!all_digits(number) || (dot != std::string_view::npos && !all_digits(rest.substr(dot + 1)))) {
    return {};
  }
  XDisplayName name{true, std::nullopt, std::nullopt, std::string(number)};
  if (display.starts_with('/')) {
    return name;
  }
  std::string_view host = std::string_view(display).substr(0, colon);
  std::optional<std::string_view> protocol;
  if (const std::size_t slash = host.rfind('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host.remove_prefix(slash + 1);
  }
  // An IPv6 address is written in brackets, so that its colons are not taken for the display's.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (protocol == "unix" || (!protocol && (host.empty() || host == "unix"))) {
    name.socket_path = std::string(k_x_socket_folder) + "X" + name.number;
    return name;
  }
  XTcpDisplay tcp{host.empty() ? std::string("localhost") : std::string(host), XTcpDisplay::Family::Any,
                  name.number};
  if (protocol == "inet") {
    tcp.family = XTcpDisplay::Family::V4;
  } else if (protocol == "inet6") {
    tcp.family = XTcpDisplay::Family::V6;
  } else if (protocol && protocol != "tcp") {
    return {};
  }
  name.tcp = std::move(tcp);
  return name;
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

using Addresses = std::vector<std::pair<sockaddr_storage, socklen_t>>;

// The addresses of `host` at `port`, found on a thread of its own: a name server that does not answer
// would otherwise hold the start for as long as the resolver's own time-outs. That thread is left
// to end by itself after `limit`.
util::Result<Addresses> resolve(const XTcpDisplay& display, std::uint16_t port,
                                std::chrono::milliseconds limit) {
  struct Handoff {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    util::Result<Addresses> result = Addresses{};
  };
  auto handoff = std::make_shared<Handoff>();
  const int family = display.family == XTcpDisplay::Family::V4   ? AF_INET
                     : display.family == XTcpDisplay::Family::V6 ? AF_INET6
                                                                 : AF_UNSPEC;
  const auto find = [handoff, host = display.host, family, port] {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    util::Result<Addresses> result = Addresses{};
    if (error != 0) {
      result = util::fail(host + " cannot be found: " +
                          (error == EAI_SYSTEM ? util::last_os_error() : std::string(::gai_strerror(error))));
    } else {
      for (const addrinfo* one = found; one != nullptr; one = one->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, one->ai_addr, std::min<std::size_t>(one->ai_addrlen, sizeof address));
        result->emplace_back(address, one->ai_addrlen);
      }
      ::freeaddrinfo(found);
    }
    const std::lock_guard lock(handoff->mutex);
    handoff->result = std::move(result);
    handoff->done = true;
    handoff->done_changed.notify_one();
  };
  try {
    std::thread(find).detach();
  } catch (const std::system_error& error) {
    return util::fail("cannot start a thread to find " + display.host + ": " +
                      util::os_error_text(error.code().value()));
  }
  std::unique_lock lock(handoff->mutex);
  if (!handoff->done_changed.wait_for(lock, limit, [&] { return handoff->done; })) {
    return util::fail(display.host + " was not found within " + std::to_string(limit.count()) + " ms");
  }
  return std::move(handoff->result);
}

// Connects to an X display over TCP, every address of its host in turn, all within `limit`.
Connected connect_tcp(const XTcpDisplay& display, std::uint16_t port_base, std::chrono::milliseconds limit) {
  const unsigned long port = display.number.size() <= 5 ? port_base + std::stoul(display.number) : 65536;
  if (port > 65535) {
    return {-1, "display " + display.number + " would be beyond the last port"};
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto addresses = resolve(display, static_cast<std::uint16_t>(port), limit);
  if (!addresses) {
    return {-1, addresses.error()};
  }
  const std::string where = "port " + std::to_string(port) + " of " + display.host + ": ";
  std::string why = where + "it has no address";
  for (const auto& [address, length] : *addresses) {
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      why = where + util::last_os_error();
      continue;
    }
    int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waiting{fd, POLLOUT, 0};
      int ready = 0;
      do {
        ready = left.count() > 0 ? ::poll(&waiting, 1, static_cast<int>(left.count())) : 0;
      } while (ready < 0 && errno == EINTR);
      socklen_t size = sizeof error;
      if (ready <= 0) {
        error = ETIMEDOUT;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
      }
    }
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
      return {fd, ""};
    }
    why = where + (error == ETIMEDOUT ? "no answer within " + std::to_string(limit.count()) + " ms"
                                      : util::os_error_text(error));
    ::close(fd);
  }
  return {-1, why};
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

FirstAnswer ask_first(int fd, const std::string& request,
                      const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds limit) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return {"",
            DisplayFault{DisplayFault::Kind::NoAnswer, "cannot send it a request: " + util::last_os_error()}};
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
      return {"",
              DisplayFault{DisplayFault::Kind::NoAnswer, "it took the connection and did not answer within " +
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

// Whom Xlib looks the cookie up by for a TCP connection: the server's address as the connection
// sees it.
XAuthPeer tcp_peer(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return XAuthPeer{k_x_family_internet, ""};
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    return x_auth_peer_for_ip(
        std::string_view(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr), host_name());
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  return x_auth_peer_for_ip(std::string_view(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr),
                            host_name());
}

// Sets up an X connection on `fd` as Xlib would, with the cookie for `peer` and the display's
// number: none when the server accepts.
std::optional<DisplayFault> set_up_x_connection(int fd, const XAuthPeer& peer, const std::string& number,
                                                std::chrono::milliseconds limit) {
  const auto cookie = choose_x_cookie(this_users_x_authority(), peer, number);
  const auto first = ask_first(
      fd, x_setup_request(cookie),
      [](const std::string& bytes) { return read_x_setup_answer(bytes).has_value(); }, limit);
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
      named.addresses.push_back({DisplayServer::Wayland, *name, std::nullopt, *name});
    } else if (variables.runtime_dir) {
      named.addresses.push_back(
          {DisplayServer::Wayland, *variables.runtime_dir + "/" + *name, std::nullopt, *name});
    } else {
      named.unusable.push_back("WAYLAND_DISPLAY is " + *name + " but XDG_RUNTIME_DIR is not set");
    }
  }
  if (const auto& name = variables.display) {
    XDisplayName x = read_x_display_name(*name);
    if (x.valid) {
      named.addresses.push_back({DisplayServer::X11, x.socket_path, std::move(x.tcp), *name});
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
    const auto fault = address.socket_path || address.tcp ? probe(address) : std::nullopt;
    if (!fault) {
      reachable.push_back(address.server);
    } else if (fault->kind == DisplayFault::Kind::Refused) {
      reasons.push_back(std::string(address.server == DisplayServer::Wayland ? "the Wayland compositor "
                                                                             : "the X display ") +
                        address.name + " refused the connection: " + fault->why);
    } else if (address.tcp) {
      reasons.push_back("no X server answers for " + address.name + " (" + fault->why + ")");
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

util::Result<std::vector<DisplayServer>> desktop_session(std::chrono::milliseconds answer_limit,
                                                         std::uint16_t x_tcp_port_base) {
  const SocketProbe probe = [answer_limit,
                             x_tcp_port_base](const DisplayAddress& address) -> std::optional<DisplayFault> {
    if (address.tcp) {
      const Connected connected = connect_tcp(*address.tcp, x_tcp_port_base, answer_limit);
      if (connected.fd < 0) {
        return DisplayFault{DisplayFault::Kind::NoAnswer, connected.why};
      }
      const auto fault =
          set_up_x_connection(connected.fd, tcp_peer(connected.fd), address.tcp->number, answer_limit);
      ::close(connected.fd);
      return fault;
    }
    // An X server on Linux also listens on the abstract twin of its socket's path, and some listen only
    // there; Xlib tries that one first too.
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
    const std::optional<DisplayFault> fault =
        address.server == DisplayServer::X11
            ? set_up_x_connection(connected.fd, XAuthPeer{k_x_family_local, host_name()},
                                  read_x_display_name(address.name).number, answer_limit)
            : round_trip_wayland(connected.fd, answer_limit);
    ::close(connected.fd);
    return fault;
  };
  return reachable_displays({variable("WAYLAND_DISPLAY"), variable("DISPLAY"), variable("XDG_RUNTIME_DIR")},
                            probe);
}

} // namespace platform
