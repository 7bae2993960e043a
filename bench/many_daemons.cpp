// Many roots' daemons in one process, for bench/file_limit_figures.sh: a thousand daemons as
// processes of their own would cost the machine more than the tray being measured. It makes N roots
// in a user directory (a folder with its id file each, roots.json listing them), listens at every
// root's socket, and answers as a daemon that has synced: a subscription gets one status and stays
// open, status and conflicts get their answer, anything else an error. Whenever the number of
// subscriptions held open changes it writes that number to the count file, which tells how many
// roots the tray follows, seen from the daemons' side.
//
// usage: bench_many_daemons USER_DIR ROOTS COUNT_FILE
// Prints "ready" once every socket listens; ends on SIGTERM or SIGINT.

#include "protocol/codec.hpp"
#include "protocol/framing.hpp"
#include "protocol/local.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
  g_stop = 1;
}

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "bench_many_daemons: " << what << ": " << std::strerror(errno) << "\n";
  std::exit(1);
}

// One accepted connection: which root it is for, what came so far, and whether it subscribed.
struct Peer {
  std::size_t root = 0;
  std::string pending;
  bool subscribed = false;
};

std::string root_id(std::size_t index) {
  std::string number = std::to_string(index);
  return "fl" + std::string(14 - number.size(), '0') + number;
}

std::string status_line(const std::string& id) {
  protocol::DaemonStatus status;
  status.pid = static_cast<std::uint32_t>(::getpid());
  status.state = "idle";
  status.last_sync = static_cast<protocol::Time>(std::time(nullptr));
  status.last_synced = status.last_sync;
  status.head = 1;
  status.syncs = 1;
  status.watched = 1;
  status.root_id = id;
  return protocol::write_reply(protocol::reply::Status{status}) + "\n";
}

void write_count(const std::filesystem::path& file, std::size_t count) {
  const auto temporary = file.string() + ".new";
  std::ofstream(temporary) << count << "\n";
  std::filesystem::rename(temporary, file);
}

// What the daemon says to one request line; an empty answer keeps the connection for pushes.
std::string answer(const std::string& line, const std::string& id, bool& subscribe) {
  const auto request = protocol::read_request(line);
  if (!request) {
    return protocol::write_reply(protocol::reply::Error{"cannot read the request"}) + "\n";
  }
  if (std::holds_alternative<protocol::request::Subscribe>(*request)) {
    subscribe = true;
    return status_line(id);
  }
  if (std::holds_alternative<protocol::request::Status>(*request)) {
    return status_line(id);
  }
  if (std::holds_alternative<protocol::request::Conflicts>(*request)) {
    return protocol::write_reply(protocol::reply::Conflicts{}) + "\n";
  }
  return protocol::write_reply(protocol::reply::Error{"this bench daemon does not do that"}) + "\n";
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_many_daemons USER_DIR ROOTS COUNT_FILE\n";
    return 64;
  }
  const std::filesystem::path user_dir = argv[1];
  const auto roots = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  const std::filesystem::path count_file = argv[3];
  ::setenv("VELTO_USER_DIR", user_dir.c_str(), 1);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  std::signal(SIGPIPE, SIG_IGN);

  // A listening socket and a connection per root, and some to spare.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  std::filesystem::create_directories(user_dir);
  std::vector<std::string> ids;
  std::string registry = R"({"roots":[)";
  for (std::size_t index = 0; index < roots; ++index) {
    ids.push_back(root_id(index));
    const auto folder = user_dir.string() + "-roots/" + ids.back();
    std::filesystem::create_directories(folder + "/.velto");
    std::ofstream(folder + "/.velto/root-id") << ids.back() << "\n";
    registry += (index == 0 ? "" : ",");
    registry += R"({"path":")" + folder + R"(","root_id":")" + ids.back() +
                R"(","server":"https://velto.example","added":1700000000})";
  }
  registry += "]}";

  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  if (poller < 0) {
    fail("epoll_create1");
  }
  std::unordered_map<int, std::size_t> listeners;
  for (std::size_t index = 0; index < roots; ++index) {
    const std::string path = protocol::control_address(ids[index])->value;
    std::filesystem::remove(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
      fail("listen at " + path);
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    listeners[fd] = index;
  }
  {
    const auto temporary = user_dir / "roots.json.new";
    std::ofstream(temporary) << registry;
    std::filesystem::rename(temporary, user_dir / "roots.json");
  }
  write_count(count_file, 0);
  std::cout << "ready" << std::endl;

  std::unordered_map<int, Peer> peers;
  std::size_t subscribed = 0;
  std::size_t written = 0;
  std::vector<epoll_event> events(256);
  while (g_stop == 0) {
    const int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 500);
    if (ready < 0 && errno != EINTR) {
      fail("epoll_wait");
    }
    for (int at = 0; at < ready; ++at) {
      const int fd = events[static_cast<std::size_t>(at)].data.fd;
      if (const auto listener = listeners.find(fd); listener != listeners.end()) {
        for (;;) {
          const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (peer < 0) {
            break;
          }
          epoll_event event{};
          event.events = EPOLLIN | EPOLLRDHUP;
          event.data.fd = peer;
          ::epoll_ctl(poller, EPOLL_CTL_ADD, peer, &event);
          peers[peer] = Peer{listener->second, "", false};
        }
        continue;
      }
      Peer& peer = peers[fd];
      bool closing = false;
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          peer.pending.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        closing = got == 0 || (errno != EAGAIN && errno != EINTR);
        break;
      }
      for (std::size_t end = peer.pending.find('\n'); !closing && end != std::string::npos;
           end = peer.pending.find('\n')) {
        const std::string line = peer.pending.substr(0, end);
        peer.pending.erase(0, end + 1);
        bool subscribe = false;
        const std::string reply = answer(line, ids[peer.root], subscribe);
        // Replies are small: the socket's buffer takes them whole.
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
          closing = true;
        } else if (subscribe && !peer.subscribed) {
          peer.subscribed = true;
          ++subscribed;
        } else if (!subscribe) {
          closing = true;
        }
      }
      if (closing) {
        if (peer.subscribed) {
          --subscribed;
        }
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        peers.erase(fd);
      }
    }
    if (subscribed != written) {
      write_count(count_file, subscribed);
      written = subscribed;
    }
  }
  for (const auto& [fd, index] : listeners) {
    ::unlink(protocol::control_address(ids[index])->value.c_str());
  }
  return 0;
}
