#include "app/notifier.hpp"

#include "app/log.hpp"
#include "app/window_requests.hpp"
#include "platform/notifications.hpp"
#include "settings/settings.hpp"
#include "tray/icon.hpp"
#include "tray/notifications.hpp"
#include "update/policy.hpp"
#include "update/update_state.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace app {
namespace {

// The notifier has nothing to tell without a change of the hub: the updater's files wake it
// through there too. The wait is only bounded.
constexpr std::chrono::hours k_notify_limit{24};

// The tab each shown notification opens, by the service's id; shared with the client's thread.
struct ShownTabs {
  std::mutex mutex;
  std::map<std::uint32_t, std::string> tabs;
};

// The version an update waits at, when the policy is "notify only".
std::optional<std::string> update_waiting() {
  const auto policy = update::read_policy();
  if (!policy || *policy != protocol::Policy::Notify) {
    return std::nullopt;
  }
  const auto state = update::read_update_state();
  if (!state || !*state) {
    return std::nullopt;
  }
  return (*state)->available;
}

void run_notifier(status::Hub& hub) {
  auto* shown = new ShownTabs(); // lives as long as the client's thread, the process's life
  platform::NoticeEvents events;
  events.action = [shown](std::uint32_t id, const std::string& action) {
    if (action != "default") {
      return;
    }
    std::optional<std::string> tab;
    {
      const std::lock_guard lock(shown->mutex);
      if (const auto found = shown->tabs.find(id); found != shown->tabs.end()) {
        tab = found->second;
      }
    }
    if (tab) {
      open_window(tab);
    }
  };
  events.closed = [shown](std::uint32_t id) {
    const std::lock_guard lock(shown->mutex);
    shown->tabs.erase(id);
  };
  auto client = platform::connect_notifications(std::move(events));
  if (!client) {
    log("desktop notifications are not shown: " + client.error());
    return;
  }

  // Told once: the tray carries on, and tries again with each notification in case one starts.
  bool failure_logged = false;
  if (auto answers = (*client)->check(); !answers) {
    log("no desktop notification service: " + answers.error());
    failure_logged = true;
  }
  std::map<std::string, std::uint32_t> ids_by_key;
  tray::NotifyMemory memory;
  std::optional<status::HubCopy> previous;
  std::uint64_t seen = 0;
  for (;;) {
    status::HubCopy current = hub.copy();
    seen = current.generation;
    const tray::NotifyInputs inputs{status::unix_now(), settings::current_notify(), update_waiting()};
    auto decision =
        tray::decide_notifications(previous ? &*previous : nullptr, current, std::move(memory), inputs);
    memory = std::move(decision.memory);
    previous = std::move(current);
    for (const tray::Notification& one : decision.notifications) {
      platform::DesktopNotice notice;
      notice.title = one.title;
      notice.body = one.body;
      const std::string key = tray::replace_key(one);
      if (const auto found = ids_by_key.find(key); found != ids_by_key.end()) {
        notice.replaces = found->second;
      }
      shell::Image icon = tray::draw_icon(one.light, tray::k_icon_size);
      notice.icon_width = icon.width;
      notice.icon_height = icon.height;
      notice.icon_rgba = std::move(icon.rgba);
      auto id = (*client)->notify(notice);
      if (!id) {
        if (!failure_logged) {
          log("no desktop notification service: " + id.error());
          failure_logged = true;
        }
        continue;
      }
      ids_by_key[key] = *id;
      const std::lock_guard lock(shown->mutex);
      shown->tabs[*id] = one.tab;
    }
    seen = hub.wait_for_change(seen, k_notify_limit);
  }
}

} // namespace

void start_notifier(status::Hub& hub) {
  std::thread([&hub] { run_notifier(hub); }).detach();
}

} // namespace app
