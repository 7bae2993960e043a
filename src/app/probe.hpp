#pragma once
// The probe: a plain-text report of what the tray would show for each root.

#include "app/output.hpp"

namespace app {

struct ProbeOptions {
  bool conflicts = false;
};

inline constexpr int k_exit_registry_unreadable = 2;

// Writes the report and returns the exit status: 0, or 2 when the registry cannot be read.
int run_probe(const ProbeOptions& options, Output& out);

} // namespace app
