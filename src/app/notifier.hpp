#pragma once
// The desktop notifications at run time: a thread that watches the hub and hands what
// tray::decide_notifications tells to the desktop's notification service.

#include "status/hub.hpp"

namespace app {

// Starts the notifier's thread for the rest of the process. Without a session bus, or without a
// notification service on it, one line goes to the log and the tray carries on without.
void start_notifier(status::Hub& hub);

} // namespace app
