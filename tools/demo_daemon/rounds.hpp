#pragma once
// Sync rounds: each walks the root, compares it with the demo server's copy and sends up what
// differs, moving through the phases with honest counters and taking at least a set time.

#include "demo_daemon/state.hpp"
#include "demo_daemon/store.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace demo {

struct RoundTimings {
  std::chrono::milliseconds duration{3000};    // the least a round takes, shared among its six phases
  std::chrono::milliseconds settle{1000};      // quiet after a change before a round starts
  std::chrono::milliseconds report_every{100}; // how often counters are published within a phase
};

class Rounds {
public:
  Rounds(DaemonState& state, Store& store, std::filesystem::path root, std::string device_name,
         RoundTimings timings)
      : m_state(state), m_store(store), m_root(std::move(root)), m_device_name(std::move(device_name)),
        m_timings(timings) {}

  // Runs rounds as they fall due until the state stops.
  void run();

  // Runs one round now; false when a pause or a stop cut it short.
  bool run_round();

private:
  DaemonState& m_state;
  Store& m_store;
  std::filesystem::path m_root;
  std::string m_device_name;
  RoundTimings m_timings;
};

} // namespace demo
