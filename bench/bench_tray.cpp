// What the refresher does on every wake and the main thread on a change of light: the menu model
// and its entries for 20 busy roots (each syncing, with 100 recent changes, 2,000 in all, of which
// the newest 100 are kept), and for 200 such roots, comparing it with the last one sent, finding
// when a shown text next changes by time alone, and drawing the icon.
// Run: build/bench/bench_tray

#include "busy_status.hpp"
#include "status/hub.hpp"
#include "tray/icon.hpp"
#include "tray/menu_entries.hpp"
#include "tray/menu_model.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr protocol::Time k_now = 1'700'000'100;

status::HubCopy busy_hub(std::int64_t roots = 20) {
  status::HubCopy hub;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(roots); ++i) {
    status::RootView view;
    view.entry.path = "/home/ann/Velto " + std::to_string(i);
    view.entry.root_id = "root-" + std::to_string(i);
    view.entry.server = "https://velto.example";
    view.state = status::Answered{bench_support::busy_status(1000 + i)};
    hub.roots.push_back(std::move(view));
  }
  return hub;
}

void build_model_and_entries(benchmark::State& state) {
  const status::HubCopy hub = busy_hub(state.range(0));
  for (auto _ : state) {
    tray::MenuModel model = tray::build_menu_model(hub, k_now, std::string("1.5.0"));
    auto entries = tray::menu_entries(model, 1);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(build_model_and_entries)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void next_text_change(benchmark::State& state) {
  const status::HubCopy hub = busy_hub(state.range(0));
  for (auto _ : state) {
    auto next = tray::next_text_change(hub, k_now);
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(next_text_change)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// An unchanged model: built and compared with the last one sent, the refresher's idle pass.
void build_model_and_compare(benchmark::State& state) {
  const status::HubCopy hub = busy_hub();
  const tray::MenuModel last = tray::build_menu_model(hub, k_now, std::nullopt);
  for (auto _ : state) {
    const tray::MenuModel model = tray::build_menu_model(hub, k_now, std::nullopt);
    bool same = model == last;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(build_model_and_compare)->Unit(benchmark::kMicrosecond);

void draw_icon(benchmark::State& state) {
  for (auto _ : state) {
    shell::Image icon = tray::draw_icon(status::Light::Error);
    benchmark::DoNotOptimize(icon.rgba.data());
  }
}
BENCHMARK(draw_icon)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
