#include "platform/end_signals.hpp"

#include "util/os_error.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::atomic<int> g_write_end{-1};

// Only async-signal-safe calls: the signal's number goes to the pipe and the thread does the rest.
// errno is kept for the code the signal interrupted.
void on_end_signal(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const auto written = ::write(g_write_end.load(), &byte, 1);
  errno = saved;
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
  case SIGTERM:
    return "SIGTERM";
  case SIGINT:
    return "SIGINT";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "signal " + std::to_string(signal_number);
  }
}

constexpr std::array<int, 3> k_end_signals = {SIGTERM, SIGINT, SIGHUP};

} // namespace

util::Result<void> watch_end_signals(std::function<void(const std::string& signal)> ended) {
  if (g_write_end.load() >= 0) {
    return util::fail("the end signals are already watched");
  }
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return util::fail("cannot make a pipe for them: " + util::last_os_error());
  }
  // A full pipe already holds a signal the thread has yet to read: a lost byte loses nothing.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  g_write_end.store(ends[1]);
  std::thread([read_end = ends[0], ended = std::move(ended)] {
    for (;;) {
      unsigned char byte = 0;
      const auto got = ::read(read_end, &byte, 1);
      if (got == 1) {
        ended(signal_name(byte));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  }).detach();
  struct sigaction action{};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on: the tray's threads wait in poll and read all the time.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : k_end_signals) {
    // A signal ignored from the start was meant to be (nohup's SIGHUP, a shell's SIGINT for a
    // background job) and stays ignored.
    struct sigaction before{};
    if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    if (::sigaction(signal_number, &action, nullptr) != 0) {
      return util::fail("cannot catch " + signal_name(signal_number) + ": " + util::last_os_error());
    }
  }
  return {};
}

} // namespace platform
