#include "tray/notifications.hpp"

#include "util/text.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tray {
namespace {

const status::RootView* find_root(const status::HubCopy* copy, const std::string& root_id) {
  if (copy == nullptr) {
    return nullptr;
  }
  const auto found = std::find_if(copy->roots.begin(), copy->roots.end(), [&](const status::RootView& view) {
    return view.entry.root_id == root_id;
  });
  return found == copy->roots.end() ? nullptr : &*found;
}

// The root's name as the menu shows it.
std::string shown_name(const status::RootView& view) {
  return util::visible_controls(status::root_name(view.entry.path));
}

// The last component of a path inside a root, as the daemon writes it.
std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return util::visible_controls(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    out += out.empty() ? "" : ", ";
    out += part;
  }
  return out;
}

// An episode that may open now: when it is not open, or was calm for the rest. Clears the calm.
bool opens(bool& open, std::optional<protocol::Time>& calm_since, protocol::Time now) {
  const bool rested = calm_since && now - *calm_since >= k_notify_rest.count();
  calm_since.reset();
  if (open && !rested) {
    return false;
  }
  open = true;
  return true;
}

// The episode's calm starts at the first pass without its condition.
void calms(bool open, std::optional<protocol::Time>& calm_since, protocol::Time now) {
  if (open && !calm_since) {
    calm_since = now;
  }
}

// One notification for the roots in `single`, or one summary for several.
void add_grouped(std::vector<Notification>& out, std::vector<Notification> single,
                 const std::vector<std::string>& names, std::string_view summary_verb, status::Light light,
                 std::string_view tab) {
  if (single.size() == 1) {
    out.push_back(std::move(single.front()));
    return;
  }
  if (single.empty()) {
    return;
  }
  Notification summary;
  summary.kind = single.front().kind;
  summary.title = std::to_string(single.size()) + " folders " + std::string(summary_verb);
  summary.body = joined(names);
  summary.light = light;
  summary.tab = std::string(tab);
  out.push_back(std::move(summary));
}

} // namespace

std::string replace_key(const Notification& notification) {
  switch (notification.kind) {
  case NotificationKind::Attention:
    return "attention:" + notification.root_id;
  case NotificationKind::Conflict:
    return "conflict:" + notification.root_id;
  case NotificationKind::NotSyncing:
    return "stopped:" + notification.root_id;
  case NotificationKind::Update:
    return "update:";
  }
  return {};
}

NotifyDecision decide_notifications(const status::HubCopy* previous, const status::HubCopy& current,
                                    NotifyMemory memory, const NotifyInputs& inputs) {
  const protocol::Time now = inputs.now;
  std::vector<Notification> attention;
  std::vector<Notification> stopped;
  std::vector<Notification> conflicts;
  // The names for a summary, in the hub's order.
  std::vector<std::string> attention_names;
  std::vector<std::string> stopped_names;

  NotifyMemory next;
  next.update_told = std::move(memory.update_told);
  for (const status::RootView& view : current.roots) {
    const std::string& root_id = view.entry.root_id;
    const auto kept = std::find_if(memory.roots.begin(), memory.roots.end(),
                                   [&](const RootMemory& one) { return one.root_id == root_id; });
    RootMemory root;
    if (kept == memory.roots.end()) {
      root.root_id = root_id;
    } else {
      root = std::move(*kept);
    }
    const status::Light light = status::light_of(view.state);
    const protocol::DaemonStatus* status = status::answered_status(view.state);

    if (std::holds_alternative<status::Connecting>(view.state)) {
      next.roots.push_back(std::move(root));
      continue;
    }
    if (!root.known) {
      // The baseline: what is wrong already is not news.
      root.known = true;
      root.attention_open = light == status::Light::Error;
      if (status != nullptr) {
        root.conflict_seen = status::newest_conflict(*status).value_or(0);
      }
      next.roots.push_back(std::move(root));
      continue;
    }

    const std::string name = shown_name(view);
    const std::string shown_headline = util::visible_controls(status::headline(view.state, now));
    const status::RootView* before = find_root(previous, root_id);

    if (light == status::Light::Error) {
      if (opens(root.attention_open, root.attention_calm_since, now)) {
        attention.push_back({NotificationKind::Attention, root_id, name + " needs attention", shown_headline,
                             light, "problems"});
        attention_names.push_back(name);
      }
    } else {
      calms(root.attention_open, root.attention_calm_since, now);
    }

    if (status::is_failure(view.state)) {
      const bool had_answered = before != nullptr && status::answered_status(before->state) != nullptr;
      if (had_answered && opens(root.stopped_open, root.stopped_calm_since, now)) {
        stopped.push_back({NotificationKind::NotSyncing, root_id, name + " is not syncing", shown_headline,
                           light, "status"});
        stopped_names.push_back(name);
      }
    } else {
      calms(root.stopped_open, root.stopped_calm_since, now);
    }

    if (status != nullptr) {
      if (!root.conflict_seen) {
        root.conflict_seen = status::newest_conflict(*status).value_or(0);
      } else {
        std::vector<std::string> files;
        protocol::Time newest = *root.conflict_seen;
        for (const auto& activity : status->recent) {
          if (activity.change == protocol::Change::Conflict && activity.time > *root.conflict_seen) {
            files.push_back(file_name(activity.path));
            newest = std::max(newest, activity.time);
          }
        }
        root.conflict_seen = newest;
        if (!files.empty()) {
          const std::string title = files.size() == 1
                                        ? "A conflict in " + name
                                        : std::to_string(files.size()) + " conflicts in " + name;
          conflicts.push_back(
              {NotificationKind::Conflict, root_id, title, joined(files), light, "conflicts"});
        }
      }
    }
    next.roots.push_back(std::move(root));
  }

  NotifyDecision decision;
  if (inputs.update_waiting && inputs.update_waiting != next.update_told) {
    next.update_told = inputs.update_waiting;
    decision.notifications.push_back(
        {NotificationKind::Update, "", "Velto " + *inputs.update_waiting + " is available",
         "Open the settings to install it", status::overall_light(current.roots), "settings"});
  }
  decision.memory = std::move(next);
  if (!inputs.enabled) {
    decision.notifications.clear();
    return decision;
  }
  std::vector<Notification> roots_first;
  add_grouped(roots_first, std::move(attention), attention_names, "need attention", status::Light::Error,
              "problems");
  add_grouped(roots_first, std::move(stopped), stopped_names, "are not syncing", status::Light::NotRunning,
              "status");
  for (auto& one : conflicts) {
    roots_first.push_back(std::move(one));
  }
  for (auto& one : decision.notifications) {
    roots_first.push_back(std::move(one));
  }
  decision.notifications = std::move(roots_first);
  return decision;
}

} // namespace tray
