#pragma once
// The desktop notifications at run time: a thread that watches the hub and hands what
// tray::decide_notifications tells to the desktop's notification service.

#include "platform/notifications.hpp"
#include "status/hub.hpp"
#include "tray/notifications.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace app {

struct NotifierTimings {
  // When a look finds something to tell, the notifier waits this long and looks again before it
  // tells: roots that fail together (one disk under many, a session's daemons ending) reach the hub
  // one by one over a moment, and should be told in one summary whatever their order. Well within
  // the 2 s in which a change is told.
  std::chrono::milliseconds gather{400};
  // The longest wait without a change of the hub: the updater's files wake the notifier through the
  // hub too, so the wait is only bounded.
  std::chrono::milliseconds limit = std::chrono::hours(24);
};

// What the notifier takes from the rest of the tray.
struct NotifierDeps {
  std::function<status::HubCopy()> copy_hub;
  // Unix seconds now.
  std::function<protocol::Time()> now;
  // The person's switch ("Show notifications").
  std::function<bool()> notify_enabled;
  // The version an update waits at under the "notify only" policy.
  std::function<std::optional<std::string>()> update_waiting;
  std::function<void(const std::string&)> log;
  // The service showed a notification under `id`; choosing it opens `tab`.
  std::function<void(std::uint32_t id, protocol::Tab tab)> shown;
};

// The notifier's passes over the hub, without a thread of its own.
class Notifier {
public:
  Notifier(platform::NotificationClient& client, NotifierDeps deps, NotifierTimings timings = {});

  struct Look {
    // The hub's generation the look saw.
    std::uint64_t generation = 0;
    // The longest wait for the hub's next change before the next look.
    std::chrono::milliseconds wait{0};
  };

  // Tells the desktop what changed since the last look. The first look asks the service what it
  // can do (a missing service is logged once; the notifier asks again before it next tells).
  Look look();

private:
  tray::BodyMarkup body_markup();
  tray::NotifyInputs inputs() const;

  platform::NotificationClient& m_client;
  const NotifierDeps m_deps;
  const NotifierTimings m_timings;
  std::optional<tray::BodyMarkup> m_markup;
  bool m_failure_logged = false;
  tray::NotifyMemory m_memory;
  std::optional<status::HubCopy> m_previous;
  std::map<std::string, std::uint32_t> m_ids_by_key;
};

// Starts the notifier's thread for the rest of the process. Without a session bus, or without a
// notification service on it, one line goes to the log and the tray carries on without.
void start_notifier(status::Hub& hub);

} // namespace app
