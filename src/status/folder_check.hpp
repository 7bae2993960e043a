#pragma once
// The folder check: whether a root's folder still holds that root. The one place where the tray's
// picture of a root reads the disk; the hub keeps its outcome with the root's state, and the probe
// makes it itself, so that what the menu, the window and the probe build from a root reads nothing.

#include "registry/registry.hpp"
#include "status/condition.hpp"
#include "status/root_state.hpp"

#include <optional>

namespace status {

// A problem when the folder's .velto/root-id cannot be read or names another root; none when the
// folder holds the root. Reads one small file.
std::optional<Problem> folder_check(const registry::RootEntry& entry);

// The check a root in `state` calls for: made only while its daemon does not answer, as only then
// is the folder in doubt; none otherwise, without reading anything.
std::optional<Problem> folder_check_for(const registry::RootEntry& entry, const RootState& state);

} // namespace status
