// The hub under load, as three timed scenarios against daemons of this program's own making:
//   latency  a status a daemon pushes is in the hub, and a waiter woken, how soon after the write
//   idle     50 roots whose daemons answered once and push nothing: the hub's CPU use over a minute
//            (the daemons run in a child process, so their cost is not counted)
//   burst    1,000 status pushes a second from one daemon: whether the hub keeps up, and its memory
// Usage: bench_hub [--only latency|idle|burst] [--idle-seconds N (60)] [--burst-seconds N (5)]
// This is a plain program rather than a Google Benchmark one: each figure is one long timed run.

#include "busy_status.hpp"
#include "fake_daemon.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "protocol/framing.hpp"
#include "protocol/local.hpp"
#include "status/hub.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace protocol;
using namespace bench_support;

// A status the size of a busy root's: progress and 100 entries of recent activity.
std::string status_line(std::uint32_t pid) {
  const DaemonStatus status = bench_support::busy_status(pid);
  return write_reply(reply::Status{status}) + "\n";
}

std::uint32_t answered_pid(const status::HubCopy& copy, const std::string& root_id) {
  for (const auto& view : copy.roots) {
    if (view.entry.root_id == root_id) {
      const DaemonStatus* status = status::answered_status(view.state);
      return status == nullptr ? 0 : status->pid;
    }
  }
  return 0;
}

double process_cpu_seconds() {
  timespec cpu_time{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_time);
  return static_cast<double>(cpu_time.tv_sec) + static_cast<double>(cpu_time.tv_nsec) / 1e9;
}

double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0;
  long pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// ---- latency ----

void run_latency(const std::filesystem::path& dir) {
  constexpr std::uint32_t k_pushes = 300;
  const int listen_fd = listen_at("latency");
  write_registry(dir, {"latency"});
  status::Hub hub;
  hub.start();

  std::mutex mutex;
  std::vector<Steady::time_point> written(k_pushes + 1);
  const int fd = accept_subscriber(listen_fd);
  std::atomic<bool> done{false};
  std::thread daemon([&] {
    for (std::uint32_t pid = 1; pid <= k_pushes && !done; ++pid) {
      const std::string line = status_line(pid);
      std::this_thread::sleep_for(10ms);
      {
        const std::lock_guard lock(mutex);
        written[pid] = Steady::now();
      }
      check(platform::write_all(fd, line).has_value(), "push a status");
    }
  });

  std::vector<double> latencies;
  std::uint64_t generation = hub.copy().generation;
  const auto deadline = Steady::now() + 60s;
  std::uint32_t last = 0;
  while (last < k_pushes && Steady::now() < deadline) {
    generation = hub.wait_for_change(generation, 1s);
    const std::uint32_t pid = answered_pid(hub.copy(), "latency");
    const auto woken = Steady::now();
    if (pid != 0 && pid != last) {
      const std::lock_guard lock(mutex);
      latencies.push_back(ms_between(written[pid], woken));
      last = pid;
    }
  }
  done = true;
  daemon.join();
  hub.stop();
  ::close(fd);
  ::close(listen_fd);
  check(!latencies.empty(), "no status reached the hub");
  std::printf("latency: %zu pushes 10 ms apart, each ~%zu bytes: daemon's write to woken waiter holding it:\n"
              "  median %.3f ms, p95 %.3f ms, max %.3f ms (budget: median under 5 ms)\n",
              latencies.size(), status_line(1).size(), percentile(latencies, 0.5),
              percentile(latencies, 0.95), percentile(latencies, 1.0));
}

// ---- idle ----

// The child process's daemons: answer each subscription with one status and keep it open, pushing
// nothing, until the parent closes `parent_fd`.
[[noreturn]] void serve_idle_daemons(const std::vector<std::string>& ids, int ready_fd, int parent_fd) {
  std::vector<pollfd> fds;
  std::vector<bool> listening;
  for (const auto& id : ids) {
    fds.push_back({listen_at(id), POLLIN, 0});
    listening.push_back(true);
  }
  fds.push_back({parent_fd, POLLIN, 0});
  listening.push_back(false);
  const std::string status = status_line(1);
  check(::write(ready_fd, "r", 1) == 1, "signal ready");
  ::close(ready_fd);
  for (;;) {
    check(::poll(fds.data(), fds.size(), -1) >= 0 || errno == EINTR, "poll");
    const std::size_t count = fds.size();
    for (std::size_t index = 0; index < count; ++index) {
      if (fds[index].revents == 0) {
        continue;
      }
      if (fds[index].fd == parent_fd) {
        ::_exit(0);
      }
      if (listening[index]) {
        const int connection = accept_subscriber(fds[index].fd);
        check(platform::write_all(connection, status).has_value(), "answer");
        fds.push_back({connection, POLLIN, 0});
        listening.push_back(false);
      } else {
        // The hub closed its end: stop watching it.
        ::close(fds[index].fd);
        fds[index].fd = -1;
      }
    }
  }
}

void run_idle(const std::filesystem::path& dir, const std::vector<std::string>& ids, double seconds) {
  write_registry(dir, ids);
  status::Hub hub;
  hub.start();
  const auto start_deadline = Steady::now() + 30s;
  for (;;) {
    const status::HubCopy copy = hub.copy();
    const auto answered = std::count_if(copy.roots.begin(), copy.roots.end(),
                                        [](const auto& view) { return status::answered_status(view.state); });
    if (static_cast<std::size_t>(answered) == ids.size()) {
      break;
    }
    check(Steady::now() < start_deadline, "the idle daemons did not all answer");
    hub.wait_for_change(copy.generation, 1s);
  }

  const double cpu_before = process_cpu_seconds();
  const auto wall_before = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = process_cpu_seconds() - cpu_before;
  const double wall = std::chrono::duration<double>(Steady::now() - wall_before).count();
  hub.stop();
  std::printf(
      "idle: %zu roots answered, nothing pushed, measured over %.1f s: hub threads used %.3f ms of CPU,\n"
      "  %.4f %% of one core (%.1f ms a minute; budget: under 0.1 %%, 60 ms a minute)\n",
      ids.size(), wall, cpu * 1e3, 100.0 * cpu / wall, 60e3 * cpu / wall);
}

// ---- burst ----

void run_burst(const std::filesystem::path& dir, double seconds) {
  const int listen_fd = listen_at("burst");
  write_registry(dir, {"burst"});
  status::Hub hub;
  hub.start();
  const int fd = accept_subscriber(listen_fd);

  const auto total = static_cast<std::uint32_t>(seconds * 1000.0);

  // A refresher-like waiter: wakes on every change and copies the hub; it notes when the last
  // status is there.
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> wakes{0};
  std::atomic<bool> seen_last{false};
  Steady::time_point seen_last_at;
  std::thread waiter([&] {
    std::uint64_t generation = 0;
    while (!done) {
      generation = hub.wait_for_change(generation, 100ms);
      const status::HubCopy copy = hub.copy();
      ++wakes;
      if (!seen_last && answered_pid(copy, "burst") == total) {
        seen_last_at = Steady::now();
        seen_last = true;
      }
    }
  });

  std::atomic<std::uint32_t> written{0};
  Steady::time_point first_written;
  Steady::time_point last_written;
  std::thread daemon([&] {
    const auto start = Steady::now();
    for (std::uint32_t pid = 1; pid <= total; ++pid) {
      const std::string line = status_line(pid);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(pid));
      check(platform::write_all(fd, line).has_value(), "push a status");
      written = pid;
    }
    first_written = start + 1ms;
    last_written = Steady::now();
  });

  // Warm-up before the first memory figure.
  std::this_thread::sleep_for(500ms);
  const double rss_before = rss_mib();
  const double cpu_before = process_cpu_seconds();
  std::uint32_t worst_behind = 0;
  std::vector<double> behind_samples;
  while (written < total) {
    std::this_thread::sleep_for(100ms);
    const std::uint32_t daemon_at = written;
    const std::uint32_t hub_at = answered_pid(hub.copy(), "burst");
    const std::uint32_t behind = daemon_at > hub_at ? daemon_at - hub_at : 0;
    worst_behind = std::max(worst_behind, behind);
    behind_samples.push_back(behind);
  }
  daemon.join();
  const auto catch_up_deadline = Steady::now() + 30s;
  while (!seen_last && Steady::now() < catch_up_deadline) {
    std::this_thread::sleep_for(1ms);
  }
  check(seen_last, "the last status never reached the hub");
  const double catch_up = ms_between(last_written, seen_last_at);
  const double pushing = ms_between(first_written, last_written) / 1000.0;
  const double cpu = process_cpu_seconds() - cpu_before;
  const double rss_after = rss_mib();
  done = true;
  waiter.join();
  hub.stop();
  ::close(fd);
  ::close(listen_fd);
  std::printf(
      "burst: %u pushes of ~%zu bytes at 1,000 a second: hub behind the daemon by median %.0f, at most %u\n"
      "  statuses (sampled every 100 ms); the daemon wrote them in %.2f s; the last one was in the hub,\n"
      "  its waiter woken, %.3f ms after its write; waiter woke %llu times;\n"
      "  RSS %.1f MiB after warm-up, %.1f MiB at the end; process CPU %.1f %% of one core\n",
      total, status_line(1).size(), percentile(behind_samples, 0.5), worst_behind, pushing, catch_up,
      static_cast<unsigned long long>(wakes.load()), rss_before, rss_after, 100.0 * cpu / (seconds - 0.5));
}

} // namespace

// Only the standard library's own exceptions (out of memory) can come this far; ending is the answer.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
  std::string only;
  double idle_seconds = 60;
  double burst_seconds = 5;
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::string option = argv[index];
    if (option == "--only") {
      only = argv[index + 1];
    } else if (option == "--idle-seconds") {
      idle_seconds = std::atof(argv[index + 1]);
    } else if (option == "--burst-seconds") {
      burst_seconds = std::atof(argv[index + 1]);
    } else {
      std::fprintf(stderr,
                   "usage: bench_hub [--only latency|idle|burst] [--idle-seconds N] [--burst-seconds N]\n");
      return 64;
    }
  }
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };

  char dir_template[] = "/tmp/velto-bench-hub-XXXXXX";
  check(::mkdtemp(dir_template) != nullptr, "mkdtemp");
  const std::filesystem::path dir = dir_template;
  ::setenv("VELTO_USER_DIR", dir.c_str(), 1);

  // The idle daemons are forked first, before this process has threads.
  std::vector<std::string> idle_ids;
  for (int index = 0; index < 50; ++index) {
    idle_ids.push_back("idle-" + std::to_string(index));
  }
  pid_t child = -1;
  int parent_end = -1;
  if (wanted("idle")) {
    int ready[2];
    int hold[2];
    check(::pipe(ready) == 0 && ::pipe(hold) == 0, "pipe");
    child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      serve_idle_daemons(idle_ids, ready[1], hold[0]);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    parent_end = hold[1];
    char byte = 0;
    check(::read(ready[0], &byte, 1) == 1, "wait for the idle daemons");
    ::close(ready[0]);
  }

  int status = 0;
  try {
    if (wanted("latency")) {
      run_latency(dir);
    }
    if (wanted("burst")) {
      run_burst(dir, burst_seconds);
    }
    if (wanted("idle")) {
      run_idle(dir, idle_ids, idle_seconds);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_hub: %s\n", error.what());
    status = 1;
  }
  if (child > 0) {
    ::close(parent_end);
    ::waitpid(child, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
