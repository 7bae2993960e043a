#include "demo_daemon/connection.hpp"

#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "protocol/framing.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace demo {
namespace {

bool send_reply(int fd, const protocol::Reply& reply) {
  std::string line = protocol::write_reply(reply);
  line.push_back('\n');
  return platform::write_all(fd, line).has_value();
}

// True when the peer has closed the connection. A peer that only ended its writing side still
// reads, so its subscription goes on; anything it sends meanwhile is read and ignored.
bool peer_gone(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) {
    return false;
  }
  if ((ready.revents & (POLLHUP | POLLERR)) != 0) {
    return true;
  }
  char ignored[512];
  (void)::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT);
  return false;
}

// Sends the status each time it changes, the first at once, until the peer goes or a send fails.
void subscription(int fd, Daemon& daemon, ConnectionTimings timings) {
  for (;;) {
    auto [status, generation] = daemon.state.status_and_generation();
    if (!send_reply(fd, protocol::reply::Status{std::move(status)})) {
      return;
    }
    for (;;) {
      if (daemon.state.stopping() || peer_gone(fd)) {
        return;
      }
      if (daemon.state.wait_for_change(generation, timings.look_every) != generation) {
        break;
      }
    }
  }
}

// After refusing a line too long, takes what the peer still sends (for a bounded time) so that
// closing with unread bytes does not reset the connection before the refusal is read.
void drain(int fd) {
  ::shutdown(fd, SHUT_WR);
  char ignored[65536];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) {
      continue;
    }
    const ssize_t got = ::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return;
    }
  }
}

} // namespace

void serve_connection(int fd, Daemon& daemon, ConnectionTimings timings) {
  // A subscriber that stops reading fails its send after this long instead of holding its thread.
  const timeval limit{static_cast<time_t>(timings.send_limit.count() / 1000),
                      static_cast<suseconds_t>((timings.send_limit.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  protocol::LineReader reader;
  for (;;) {
    const protocol::LineRead read = reader.read_line(fd);
    if (read.kind == protocol::LineRead::Kind::EndOfStream || read.kind == protocol::LineRead::Kind::Failed) {
      break;
    }
    if (timings.answer_delay.count() > 0) {
      std::this_thread::sleep_for(timings.answer_delay);
    }
    if (read.kind == protocol::LineRead::Kind::TooLong) {
      // The rest of that line cannot be told from the next request: answer and close.
      if (send_reply(fd, protocol::reply::Error{"the request is longer than 16 MiB, so it was not read"})) {
        drain(fd);
      }
      break;
    }
    auto request = protocol::read_request(read.line);
    if (!request) {
      if (!send_reply(fd,
                      protocol::reply::Error{"the daemon cannot read that request: " + request.error()})) {
        break;
      }
      continue;
    }
    if (std::holds_alternative<protocol::request::Subscribe>(*request)) {
      subscription(fd, daemon, timings);
      break;
    }
    if (!send_reply(fd, answer(*request, daemon))) {
      break;
    }
  }
  ::close(fd);
}

} // namespace demo
