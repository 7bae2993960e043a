// How long the window takes from the tray's request to the page's first drawing (the page loaded in
// the helper's web view), the first time (cold) and when opened again after closing (warm). Uses the
// tray's own window host and the real helper program; the commands answer with a failure, which the
// page shows in its notice bar, as the figure is about the window, not the tray's state.
// usage: bench_window_open HELPER_PROGRAM [OPENS]   (on a display: scripts/xvfb-tray.sh)

#include "helper_link/helper_environment.hpp"
#include "helper_link/window_host.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_window_open HELPER_PROGRAM [OPENS]\n";
    return 64;
  }
  const int opens = argc > 2 ? std::stoi(argv[2]) : 6;
  std::mutex mutex;
  std::condition_variable changed;
  bool loaded = false;

  helper_link::WindowHostOptions options;
  options.helper_program = argv[1];
  // The helper starts as the tray starts it, drawing as the tray decides.
  options.helper_environment = helper_link::helper_environment(
      {.gpu_usable = platform::gpu_usable(), .variable = helper_link::own_variable});
  options.hooks.dispatch = [](std::string_view, const util::Json&) -> util::Result<std::string> {
    return util::fail("not answered while measuring");
  };
  options.hooks.log = [](const std::string& line) { std::cerr << "log: " << line << '\n'; };
  options.hooks.on_event = [&](const helper_link::Event& event) {
    if (event.name == "loaded") {
      const std::lock_guard lock(mutex);
      loaded = true;
      changed.notify_all();
    }
  };
  helper_link::WindowHost host(std::move(options));

  std::vector<double> warm;
  for (int round = 0; round < opens; ++round) {
    {
      const std::lock_guard lock(mutex);
      loaded = false;
    }
    const auto start = std::chrono::steady_clock::now();
    if (auto opened = host.open(); !opened) {
      std::cerr << "cannot open the window: " << opened.error() << '\n';
      return 1;
    }
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return loaded; })) {
      std::cerr << "the page did not load within 30 s\n";
      return 1;
    }
    lock.unlock();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (round == 0) {
      std::printf("window open to first drawing, cold: %.0f ms\n", ms);
    } else {
      warm.push_back(ms);
    }
    (void)host.close();
    if (!host.wait_until_gone(std::chrono::seconds(30))) {
      std::cerr << "the helper did not end after its window closed\n";
      return 1;
    }
  }
  if (!warm.empty()) {
    std::sort(warm.begin(), warm.end());
    std::printf("window open to first drawing, warm: median %.0f ms of %zu (min %.0f, max %.0f)\n",
                warm[warm.size() / 2], warm.size(), warm.front(), warm.back());
  }
  return 0;
}
