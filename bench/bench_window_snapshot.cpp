// The tray's share of the window's once-a-second snapshot: writing it from a hub copy of 20 busy
// roots (and of 200) with 100 changes each as the text that crosses to the window.

#include "busy_status.hpp"
#include "commands/snapshot.hpp"
#include "status/hub.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

status::HubCopy busy_copy(std::int64_t roots) {
  status::HubCopy copy;
  for (int index = 0; index < static_cast<int>(roots); ++index) {
    status::RootView view;
    auto daemon_status = bench_support::busy_status(1000 + static_cast<std::uint32_t>(index));
    daemon_status.root_id = "root-" + std::to_string(index);
    view.entry.root_id = daemon_status.root_id;
    view.entry.path = "/home/ann/Velto " + std::to_string(index);
    view.entry.server = daemon_status.server;
    view.state = status::Answered{daemon_status};
    copy.roots.push_back(std::move(view));
  }
  return copy;
}

// Written straight as the text that crosses to the window.
void snapshot_write(benchmark::State& state) {
  const auto copy = busy_copy(state.range(0));
  commands::SnapshotInputs inputs;
  inputs.now = 1'700'000'100;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = commands::write_snapshot(copy, inputs);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(snapshot_write)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
