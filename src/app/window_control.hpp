#pragma once
// The two ways any part of the tray reaches the window: ask for it at a tab, and post a notice, both
// through the hub the window reads. The window lives in a helper program (velto-tray-window) that
// runs only while it is open; its commands run over the hub first handed to open_window.

#include "protocol/tab.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>

namespace status {
class Hub;
} // namespace status

namespace app {

// Records `tab`, when given, as the hub's new tab request; then, on a thread of its own, tells the
// running window helper to bring its window forward, or starts one. Returns at once. A helper that
// cannot be started is logged as "cannot open the window: {why}". One window at a time, from
// whichever threads this is called.
void open_window(status::Hub& hub, std::optional<protocol::Tab> tab);

// Posts a notice for the window's notice bar.
void post_notice(status::Hub& hub, const std::string& text);

// Asks the running helper to close its window; fails with "no window is open" without one.
util::Result<void> close_window();

} // namespace app
