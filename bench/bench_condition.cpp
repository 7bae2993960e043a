// What the menu and the window ask for every root on every refresh: its light, headline and problems,
// here for an answering root with a full status (100 recent changes, 50 skips, 20 not applied).
// Run: build/bench/bench_condition

#include "status/condition.hpp"
#include "status/time_words.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr protocol::Time k_now = 1702476000;

protocol::DaemonStatus full_status() {
  protocol::DaemonStatus status;
  status.pid = 4242;
  status.state = "syncing";
  status.syncing = true;
  status.last_synced = k_now - 3600;
  status.head = 981234;
  status.watched = 5120;
  status.unwatched = 2;
  status.waiting = protocol::Waiting{k_now + 600, "the server asked to wait"};
  protocol::Progress progress;
  progress.phase = protocol::Phase::Scanning;
  progress.started = k_now - 754;
  progress.entries = 123456;
  progress.entries_known = 200000;
  status.progress = progress;
  const std::array<const char*, 6> reasons = {
      "could not be read",
      "file keeps changing",
      "named pipes are not synced",
      "the server has this name in another form, which this filesystem takes for the same name",
      "something new the tray does not know",
      "this kind of entry is not synced here"};
  for (int i = 0; i < 50; ++i) {
    status.skips.push_back("Projects/site/assets/images/photo-" + std::to_string(i) +
                           ".jpg: " + reasons[static_cast<std::size_t>(i) % reasons.size()]);
  }
  for (int i = 0; i < 20; ++i) {
    status.not_applied.push_back({"Shared/Reports/Quarter " + std::to_string(i) + "?.pdf",
                                  "this filesystem cannot hold this name", k_now - 86400 + i * 60});
  }
  status.not_applied_count = 25;
  for (int i = 0; i < 100; ++i) {
    status.recent.push_back({k_now - i * 30, protocol::Direction::Up, protocol::Change::Changed,
                             "Projects/site/page-" + std::to_string(i) + ".html", std::nullopt});
  }
  return status;
}

void light_headline_and_problems(benchmark::State& state) {
  const status::RootState root = status::Answered{full_status()};
  for (auto _ : state) {
    status::Light light = status::light_of(root);
    std::string headline = status::headline(root, k_now);
    std::vector<status::Problem> problems = status::problems(root, std::nullopt, k_now);
    benchmark::DoNotOptimize(light);
    benchmark::DoNotOptimize(headline);
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(light_headline_and_problems)->Unit(benchmark::kMicrosecond);

void time_in_words(benchmark::State& state) {
  const status::TimeWords words(k_now, settings::Clock::H12);
  protocol::Time t = k_now - 86400;
  for (auto _ : state) {
    std::string text = words(t);
    benchmark::DoNotOptimize(text);
    t += 7;
  }
}
BENCHMARK(time_in_words);

void skip_todo(benchmark::State& state) {
  const std::string line = "Projects/site/assets/images/photo-12.jpg: file keeps changing";
  for (auto _ : state) {
    benchmark::DoNotOptimize(status::skip_todo(line));
  }
}
BENCHMARK(skip_todo);

} // namespace

BENCHMARK_MAIN();
