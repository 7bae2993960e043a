#pragma once
// The probe's report on updates: the policy, the tray's version and what the updater last did.

#include "protocol/messages.hpp"

#include <string>
#include <vector>

namespace update {

// The lines without their line breaks, times in words against `now`:
// "updates: {error}" when the policy cannot be read (then "auto" is assumed);
// "updates: {policy}, tray {version}, never asked" without a state file;
// "updates: {error}" alone when the state cannot be read; otherwise
// "updates: {policy}, tray {version}, last asked {when|never}[, latest {latest}]", then
// "  {available} is available: {waits|not installed}" and "  could not update: {error}" when they apply.
std::vector<std::string> update_report_lines(protocol::Time now);

} // namespace update
