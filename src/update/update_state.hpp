#pragma once
// What the updater last found and did (update-state.json), which only the updater writes.

#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <optional>

namespace update {

// The updater's state file in the user directory.
inline constexpr const char* k_update_state_file = "update-state.json";

// The updater's status; none when the file does not exist. Failures:
// "no directory for the updater's state", "cannot read {path}: {system or decoder's error}".
util::Result<std::optional<protocol::UpdateStatus>> read_update_state();

} // namespace update
