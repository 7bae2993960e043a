// How soon a status a daemon pushes shows in the tray: from the daemon's write on its subscription
// to the tooltip, and then the menu, carrying the new headline. The path is the real one: the hub
// (reading a registry, its subscriber on a socket this program serves), the tray's run time with
// its refresher, and the model applied on a "main thread" that runs the tasks a fake shell is
// handed. Only the Qt drawing itself is left out.
// Usage: bench_tray_refresh [--pushes N (200)] [--spacing-ms N (100)]
// This is a plain program rather than a Google Benchmark one: the figure is one long timed run.

#include "app/tray_runtime.hpp"
#include "busy_status.hpp"
#include "fake_daemon.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "protocol/framing.hpp"
#include "status/hub.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace bench_support;

// Each pushed status is a busy root uploading; its `done` count is the push's number, so every
// push gives a headline of its own that names it ("uploading, 1,234 of 1,000,000 chunks").
constexpr std::uint64_t k_total = 1'000'000;

std::string status_line(std::uint64_t number) {
  protocol::DaemonStatus status = busy_status(4242);
  status.progress->done = number;
  status.progress->total = k_total;
  return protocol::write_reply(protocol::reply::Status{status}) + "\n";
}

// The push a tooltip or menu label names, if any.
std::optional<std::uint64_t> push_named(const std::string& text) {
  static const std::string k_before = "uploading, ";
  const auto at = text.find(k_before);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  bool any = false;
  for (std::size_t index = at + k_before.size(); index < text.size(); ++index) {
    const char c = text[index];
    if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
      any = true;
    } else if (c != ',') {
      break;
    }
  }
  return any ? std::optional(number) : std::nullopt;
}

std::optional<std::uint64_t> push_in_menu(const std::vector<shell::MenuEntry>& entries) {
  for (const auto& entry : entries) {
    if (auto number = push_named(entry.label)) {
      return number;
    }
    if (auto number = push_in_menu(entry.children)) {
      return number;
    }
  }
  return std::nullopt;
}

// The shell's main thread as far as the tray needs one: tasks posted from any thread run here, in
// order, as soon as they come.
class MainThread {
public:
  void post(std::function<void()> task) {
    {
      const std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
  }

  // Runs tasks until `finished` holds after one, or `deadline` passes.
  void run_until(Steady::time_point deadline, const std::function<bool()>& finished) {
    while (Steady::now() < deadline && !finished()) {
      std::unique_lock lock(m_mutex);
      if (!m_posted.wait_until(lock, deadline, [&] { return !m_tasks.empty(); })) {
        return;
      }
      auto task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task();
    }
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) {
    sum += value;
  }
  return sum / static_cast<double>(values.size());
}

void print_latencies(const char* what, const std::vector<double>& latencies, std::uint64_t pushes) {
  check(!latencies.empty(), std::string("no pushed status reached the ") + what);
  std::printf("%-28s %zu of %llu shown: median %.3f ms, p90 %.3f ms, max %.3f ms, mean %.3f ms\n", what,
              latencies.size(), static_cast<unsigned long long>(pushes), percentile(latencies, 0.5),
              percentile(latencies, 0.9), percentile(latencies, 1.0), mean(latencies));
}

void run(const std::filesystem::path& dir, std::uint64_t pushes, std::chrono::milliseconds spacing) {
  const int listen_fd = listen_at("refresh");
  write_registry(dir, {"refresh"});
  MainThread main_thread;
  // Filled on the main thread only: when the tooltip and the menu first named each push.
  std::vector<std::optional<Steady::time_point>> tooltip_at(pushes + 1);
  std::vector<std::optional<Steady::time_point>> menu_at(pushes + 1);
  const auto note = [&](std::vector<std::optional<Steady::time_point>>& seen,
                        std::optional<std::uint64_t> number) {
    if (number && *number < seen.size() && !seen[*number]) {
      seen[*number] = Steady::now();
    }
  };

  shell::Api api;
  api.post = [&](std::function<void()> task) { main_thread.post(std::move(task)); };
  api.create_status_item = [](const shell::Image&, const std::string&) {};
  api.set_icon = [](const shell::Image&) {};
  api.set_tooltip = [&](const std::string& tooltip) { note(tooltip_at, push_named(tooltip)); };
  api.set_menu = [&](const std::vector<shell::MenuEntry>& entries) {
    note(menu_at, push_in_menu(entries));
    return std::string();
  };
  api.tray_available = [] { return true; };
  api.quit = [](int) {};

  app::TrayRuntimeDeps deps;
  deps.log = [](const std::string&) {};
  deps.open_window = [](std::optional<protocol::Tab>) {};
  deps.post_notice = [](const std::string&) {};
  deps.program_replaced = [] { return false; };
  deps.restart = [] { return std::string("not restarted here"); };
  deps.read_available = [] { return std::optional<std::string>(); };

  status::Hub hub;
  hub.start();
  const int fd = accept_subscriber(listen_fd);
  std::vector<Steady::time_point> written(pushes + 1);
  {
    auto runtime = std::make_unique<app::TrayRuntime>(api, hub, deps);
    runtime->ready(std::nullopt);

    std::string daemon_failure;
    std::thread daemon([&] {
      // Push 0 makes the root answered (a new light, a new icon) before anything is timed.
      if (!platform::write_all(fd, status_line(0))) {
        daemon_failure = "cannot push the first status";
        return;
      }
      std::this_thread::sleep_for(1s);
      for (std::uint64_t number = 1; number <= pushes; ++number) {
        const std::string line = status_line(number);
        std::this_thread::sleep_for(spacing);
        written[number] = Steady::now();
        if (!platform::write_all(fd, line)) {
          daemon_failure = "cannot push status " + std::to_string(number);
          return;
        }
      }
    });
    const auto deadline = Steady::now() + 1s + (spacing + 20ms) * pushes + 5s;
    main_thread.run_until(deadline, [&] { return menu_at[pushes].has_value(); });
    daemon.join();
    check(daemon_failure.empty(), daemon_failure);
    // The refresher stops before the hub and the main thread's queue go.
    runtime.reset();
  }
  hub.stop();
  ::close(fd);
  ::close(listen_fd);

  std::vector<double> to_tooltip;
  std::vector<double> to_menu;
  for (std::uint64_t number = 1; number <= pushes; ++number) {
    if (tooltip_at[number]) {
      to_tooltip.push_back(ms_between(written[number], *tooltip_at[number]));
    }
    if (menu_at[number]) {
      to_menu.push_back(ms_between(written[number], *menu_at[number]));
    }
  }
  std::printf("refresh: %llu statuses of ~%zu bytes pushed %lld ms apart, one root, daemon's write to\n",
              static_cast<unsigned long long>(pushes), status_line(1).size(),
              static_cast<long long>(spacing.count()));
  print_latencies("  tooltip set:", to_tooltip, pushes);
  print_latencies("  tooltip and menu set:", to_menu, pushes);
  std::printf("  (budget: median under 50 ms)\n");
}

} // namespace

int main(int argc, char** argv) {
  std::uint64_t pushes = 200;
  long spacing_ms = 100;
  for (int index = 1; index < argc; index += 2) {
    const std::string option = argv[index];
    const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
    if (option == "--pushes" && value != nullptr && std::atoll(value) > 0) {
      pushes = static_cast<std::uint64_t>(std::atoll(value));
    } else if (option == "--spacing-ms" && value != nullptr && std::atol(value) > 0) {
      spacing_ms = std::atol(value);
    } else {
      std::fprintf(stderr, "usage: bench_tray_refresh [--pushes N] [--spacing-ms N]\n");
      return 64;
    }
  }

  char dir_template[] = "/tmp/velto-bench-refresh-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    std::perror("bench_tray_refresh: mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = dir_template;
  ::setenv("VELTO_USER_DIR", dir.c_str(), 1);
  int status = 0;
  try {
    run(dir, pushes, std::chrono::milliseconds(spacing_ms));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_tray_refresh: %s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
