#pragma once
// The two ways any part of the tray reaches the window: ask for it at a tab, and post a notice. The
// window lives in a helper program (velto-tray-window) that runs only while it is open.

#include "protocol/tab.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>

namespace app {

// Records `tab`, when given, as the hub's new tab request; then, on a thread of its own, tells the
// running window helper to bring its window forward, or starts one. Returns at once. A helper that
// cannot be started is logged as "cannot open the window: {why}". One window at a time, from
// whichever threads this is called.
void open_window(std::optional<protocol::Tab> tab);

// Posts a notice for the window's notice bar.
void post_notice(const std::string& text);

// Asks the running helper to close its window; fails with "no window is open" without one.
util::Result<void> close_window();

} // namespace app
