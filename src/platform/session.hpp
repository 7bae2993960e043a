#pragma once
// The desktop session a tray icon needs.

#include "util/result.hpp"

namespace platform {

// Succeeds when this process can reach a display to put an icon on; otherwise says why. Checked
// before the toolkit is loaded, which would end the process instead of failing.
util::Result<void> desktop_session();

} // namespace platform
