// Many roots' daemons in one process, for the tray's figures at scale: lists COUNT roots in
// USER_DIR/roots.json, listens at each root's socket, answers every subscription with one status
// (a quiet synced root, or with --busy a syncing one with 100 entries of recent activity) and keeps
// it open. Prints "ready" once every socket listens; ends on SIGTERM or SIGINT. One process with one
// epoll instead of a thousand demo daemons, which would take a thousand inotify instances (a user
// has 128) and gigabytes of memory.
//
// usage: many_daemons USER_DIR COUNT [--busy]

#include "busy_status.hpp"
#include "fake_daemon.hpp"

#include "protocol/codec.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <sys/epoll.h>
#include <sys/resource.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
  g_stop = 1;
}

std::string status_line(bool busy, std::uint32_t pid) {
  protocol::DaemonStatus status;
  if (busy) {
    status = bench_support::busy_status(pid);
  } else {
    status.pid = pid;
    status.state = "idle";
    status.last_sync = 1'700'000'000;
    status.last_synced = 1'700'000'000;
  }
  return protocol::write_reply(protocol::reply::Status{status}) + "\n";
}

int run(const std::filesystem::path& user_dir, int count, bool busy) {
  using bench_support::check;
  // A listening socket and a subscription per root: more than a session's 1,024.
  rlimit limit{};
  check(::getrlimit(RLIMIT_NOFILE, &limit) == 0, "getrlimit");
  limit.rlim_cur = limit.rlim_max;
  check(::setrlimit(RLIMIT_NOFILE, &limit) == 0, "setrlimit");
  ::setenv("VELTO_USER_DIR", user_dir.c_str(), 1);
  std::filesystem::create_directories(user_dir);

  std::vector<std::string> ids;
  for (int index = 1; index <= count; ++index) {
    char id[32];
    std::snprintf(id, sizeof id, "bench-root-%05d", index);
    ids.emplace_back(id);
    std::filesystem::create_directories(user_dir / "roots" / id);
  }
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  check(epoll >= 0, "epoll_create1");
  std::map<int, bool> listening;
  for (const auto& id : ids) {
    std::filesystem::remove(user_dir / protocol::socket_file_name(id));
    const int fd = bench_support::listen_at(id);
    listening[fd] = true;
    epoll_event event{EPOLLIN, {.fd = fd}};
    check(::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0, "epoll_ctl");
  }
  bench_support::write_registry(user_dir / "roots", ids);
  std::filesystem::rename(user_dir / "roots" / "roots.json", user_dir / "roots.json");
  std::cout << "ready" << std::endl;

  const std::string line = status_line(busy, static_cast<std::uint32_t>(::getpid()));
  std::array<epoll_event, 64> events{};
  while (g_stop == 0) {
    const int ready = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 1000);
    for (int index = 0; index < ready; ++index) {
      const int fd = events.at(static_cast<std::size_t>(index)).data.fd;
      if (listening.contains(fd)) {
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
          epoll_event event{EPOLLIN, {.fd = client}};
          ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &event);
        }
        continue;
      }
      // The subscribe request (read whole, it is short), answered with the status; a closed
      // connection is dropped.
      std::array<char, 4096> buffer{};
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        continue;
      }
      // A status is far below a socket's buffer; a subscriber that went is seen at its next read.
      [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
  }
  for (const auto& id : ids) {
    std::filesystem::remove(user_dir / protocol::socket_file_name(id));
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: many_daemons USER_DIR COUNT [--busy]\n";
    return 64;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  try {
    return run(argv[1], std::stoi(argv[2]), argc > 3 && std::string(argv[3]) == "--busy");
  } catch (const std::exception& error) {
    std::cerr << "many_daemons: " << error.what() << "\n";
    return 1;
  }
}
