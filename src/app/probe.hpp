#pragma once
// The probe: a plain-text report of what the tray would show for each root.

#include "app/output.hpp"

#include <chrono>

namespace app {

struct ProbeOptions {
  bool conflicts = false;
  // How long each ask may take; shorter in tests.
  std::chrono::milliseconds status_timeout{5000};
  std::chrono::milliseconds conflicts_timeout{60000};
};

inline constexpr int k_exit_registry_unreadable = 2;

// Writes the report and returns the exit status: 0, or 2 when the registry cannot be read.
int run_probe(const ProbeOptions& options, Output& out);

} // namespace app
