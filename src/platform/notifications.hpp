#pragma once
// The desktop's notifications: the freedesktop.org notification service on the session bus.

#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One notification as the service shows it.
struct DesktopNotice {
  std::string title;
  std::string body;
  // The id of the notification this one replaces; 0 for a new one.
  std::uint32_t replaces = 0;
  // A straight-alpha RGBA icon, rows top to bottom; none when empty.
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
};

// What the service reports back, on a thread of the client's own.
struct NoticeEvents {
  // A person chose the notification's action ("default" for the notification itself).
  std::function<void(std::uint32_t id, const std::string& action)> action;
  // The notification went away.
  std::function<void(std::uint32_t id)> closed;
};

class NotificationClient {
public:
  virtual ~NotificationClient() = default;
  // Shows `notice` with the one action "default" ("Open") and gives the service's id for it. Fails
  // with the bus's own description when there is no session bus or no service on it.
  virtual util::Result<std::uint32_t> notify(const DesktopNotice& notice) = 0;
  // What the service can do, as it lists it ("actions", "body", "body-markup", …); fails with the
  // bus's description when no notification service answers.
  virtual util::Result<std::vector<std::string>> capabilities() = 0;
};

// A client on the session bus that listens for the service's signals. Fails when no session bus
// can be reached.
util::Result<std::unique_ptr<NotificationClient>> connect_notifications(NoticeEvents events);

} // namespace platform
