#include "app/notifier.hpp"

#include "app/log.hpp"
#include "app/window_control.hpp"
#include "settings/settings.hpp"
#include "tray/icon.hpp"
#include "update/policy.hpp"
#include "update/update_state.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace app {
namespace {

// The tab each shown notification opens, by the service's id; shared with the client's thread.
struct ShownTabs {
  std::mutex mutex;
  std::map<std::uint32_t, protocol::Tab> tabs;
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
  events.action = [shown, &hub](std::uint32_t id, const std::string& action) {
    if (action != "default") {
      return;
    }
    std::optional<protocol::Tab> tab;
    {
      const std::lock_guard lock(shown->mutex);
      if (const auto found = shown->tabs.find(id); found != shown->tabs.end()) {
        tab = found->second;
      }
    }
    if (tab) {
      open_window(hub, tab);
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

  NotifierDeps deps;
  deps.copy_hub = [&hub] { return hub.copy(); };
  deps.now = status::unix_now;
  deps.notify_enabled = settings::current_notify;
  deps.update_waiting = update_waiting;
  deps.log = [](const std::string& line) { log(line); };
  deps.shown = [shown](std::uint32_t id, protocol::Tab tab) {
    const std::lock_guard lock(shown->mutex);
    shown->tabs[id] = tab;
  };
  Notifier notifier(**client, std::move(deps));
  for (;;) {
    const Notifier::Look next = notifier.look();
    hub.wait_for_change(next.generation, next.wait);
  }
}

} // namespace

Notifier::Notifier(platform::NotificationClient& client, NotifierDeps deps, NotifierTimings timings)
    : m_client(client), m_deps(std::move(deps)), m_timings(timings) {}

tray::NotifyInputs Notifier::inputs() const {
  return {m_deps.now(), m_deps.notify_enabled(), m_deps.update_waiting()};
}

tray::BodyMarkup Notifier::body_markup() {
  if (!m_markup) {
    if (auto capabilities = m_client.capabilities()) {
      m_markup = tray::body_markup_of(*capabilities);
    } else if (!m_failure_logged) {
      m_deps.log("no desktop notification service: " + capabilities.error());
      m_failure_logged = true;
    }
  }
  // Not knowing, escape: a service without markup then shows an entity, never a link.
  return m_markup.value_or(tray::BodyMarkup::Markup);
}

Notifier::Look Notifier::look() {
  if (!m_previous) {
    static_cast<void>(body_markup());
  }
  status::HubCopy current = m_deps.copy_hub();
  auto decision =
      tray::decide_notifications(m_previous ? &*m_previous : nullptr, current, m_memory, inputs());
  if (!decision.notifications.empty() && m_timings.gather.count() > 0) {
    // Decided again from the same memory: what came in meanwhile joins the same notifications.
    std::this_thread::sleep_for(m_timings.gather);
    current = m_deps.copy_hub();
    decision = tray::decide_notifications(m_previous ? &*m_previous : nullptr, current, m_memory, inputs());
  }
  m_memory = std::move(decision.memory);
  Look result{current.generation, m_timings.limit};
  m_previous = std::move(current);
  if (decision.look_again_at) {
    const protocol::Time now = m_deps.now();
    const auto seconds = std::max<protocol::Time>(*decision.look_again_at - now, 0);
    result.wait = std::min(result.wait, std::chrono::milliseconds(std::chrono::seconds(seconds)));
  }
  if (decision.notifications.empty()) {
    return result;
  }
  const tray::BodyMarkup markup = body_markup();
  for (const tray::Notification& one : decision.notifications) {
    platform::DesktopNotice notice;
    notice.title = one.title;
    notice.body = tray::body_for_service(one.body, markup);
    const std::string key = tray::replace_key(one);
    if (const auto found = m_ids_by_key.find(key); found != m_ids_by_key.end()) {
      notice.replaces = found->second;
    }
    shell::Image icon = tray::draw_icon(one.light, tray::k_icon_size);
    notice.icon_width = icon.width;
    notice.icon_height = icon.height;
    notice.icon_rgba = std::move(icon.rgba);
    auto id = m_client.notify(notice);
    if (!id) {
      if (!m_failure_logged) {
        m_deps.log("no desktop notification service: " + id.error());
        m_failure_logged = true;
      }
      continue;
    }
    m_ids_by_key[key] = *id;
    if (m_deps.shown) {
      m_deps.shown(*id, one.tab);
    }
  }
  return result;
}

void start_notifier(status::Hub& hub) {
  std::thread([&hub] { run_notifier(hub); }).detach();
}

} // namespace app
