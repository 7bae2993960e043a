#include "tray/notifications.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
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

constexpr std::string_view k_cut_mark = "…";

// The pattern with "{name}" filled in, within k_title_bytes: the name is cut, never the words around
// it. A count in the pattern is filled in first.
std::string titled(std::string_view pattern, std::string_view name, std::string_view count = {}) {
  std::string words = i18n::fill(pattern, {{"n", count}});
  const std::size_t at = words.find("{name}");
  if (at == std::string::npos) {
    return words;
  }
  const std::size_t around = words.size() - 6;
  const std::size_t room = around < k_title_bytes ? k_title_bytes - around : 0;
  std::string out = words.substr(0, at);
  out += cut_to_bytes(name, room);
  out += words.substr(at + 6);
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
// `summary` is the summary's title, with {n} for the count.
void add_grouped(std::vector<Notification>& out, std::vector<Notification> single,
                 const std::vector<std::string>& names, std::string_view summary, status::Light light,
                 protocol::Tab tab) {
  if (single.size() == 1) {
    out.push_back(std::move(single.front()));
    return;
  }
  if (single.empty()) {
    return;
  }
  Notification grouped;
  grouped.kind = single.front().kind;
  grouped.title = i18n::fill(summary, {{"n", std::to_string(single.size())}});
  grouped.body = listed_names(names, names.size());
  grouped.light = light;
  grouped.tab = tab;
  out.push_back(std::move(grouped));
}

// Takes the root's new conflict copies from its daemon's recent activity into its waiting ones,
// and remembers the copies listed now. The first answer is the baseline.
void gather_conflicts(RootMemory& root, const protocol::DaemonStatus& status) {
  std::set<std::string> listed;
  for (const auto& activity : status.recent) {
    if (activity.change != protocol::Change::Conflict || !listed.insert(activity.path).second) {
      continue;
    }
    if (root.conflicts_seen && !root.conflicts_seen->contains(activity.path)) {
      if (root.conflicts_waiting.size() < k_names_listed) {
        root.conflicts_waiting.push_back(file_name(activity.path));
      }
      ++root.conflicts_waiting_count;
    }
  }
  root.conflicts_seen = std::move(listed);
}

// The root's waiting copies as one notification, once its gap since the last one has run out;
// else when to look again.
std::optional<Notification> told_conflicts(RootMemory& root, const std::string& name, status::Light light,
                                           protocol::Time now, std::optional<protocol::Time>& look_again_at) {
  if (root.conflicts_waiting_count == 0) {
    return std::nullopt;
  }
  // A clock set back counts as the gap run out rather than holding the copies back for as long.
  if (root.conflict_told_at && now >= *root.conflict_told_at &&
      now - *root.conflict_told_at < k_conflict_gap.count()) {
    const protocol::Time due = *root.conflict_told_at + k_conflict_gap.count();
    look_again_at = look_again_at ? std::min(*look_again_at, due) : due;
    return std::nullopt;
  }
  const std::size_t count = root.conflicts_waiting_count;
  Notification told{NotificationKind::Conflict,
                    root.root_id,
                    titled(i18n::trn("A conflict in {name}", "{n} conflicts in {name}", count), name,
                           std::to_string(count)),
                    listed_names(root.conflicts_waiting, count),
                    light,
                    protocol::Tab::Conflicts};
  root.conflicts_waiting.clear();
  root.conflicts_waiting_count = 0;
  root.conflict_told_at = now;
  return told;
}

} // namespace

std::string cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  if (max_bytes < k_cut_mark.size()) {
    return {};
  }
  // text[end] is the first byte left out: while it continues a character, that character goes too.
  std::size_t end = max_bytes - k_cut_mark.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  std::string out(text.substr(0, end));
  out += k_cut_mark;
  return out;
}

std::string listed_names(const std::vector<std::string>& names, std::size_t total) {
  std::string out;
  const std::size_t shown = std::min({names.size(), total, k_names_listed});
  for (std::size_t index = 0; index < shown; ++index) {
    out += index == 0 ? "" : ", ";
    out += cut_to_bytes(names[index], k_listed_name_bytes);
  }
  if (total > shown) {
    // TRANSLATORS: {names} lists the first few names, separated by commas.
    return i18n::fill(i18n::trn("{names} and {n} more", "{names} and {n} more", total - shown),
                      {{"names", out}, {"n", std::to_string(total - shown)}});
  }
  return out;
}

BodyMarkup body_markup_of(const std::vector<std::string>& capabilities) {
  const bool markup =
      std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
  return markup ? BodyMarkup::Markup : BodyMarkup::Plain;
}

std::string body_for_service(std::string_view body, BodyMarkup markup) {
  if (markup == BodyMarkup::Plain) {
    return std::string(body);
  }
  std::string out;
  out.reserve(body.size());
  for (const char c : body) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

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
  std::optional<protocol::Time> look_again_at;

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
        gather_conflicts(root, *status);
      }
      next.roots.push_back(std::move(root));
      continue;
    }

    const std::string name = shown_name(view);
    const std::string shown_headline = util::visible_controls(status::headline(view.state, now));
    const status::RootView* before = find_root(previous, root_id);

    if (light == status::Light::Error) {
      if (opens(root.attention_open, root.attention_calm_since, now)) {
        attention.push_back({NotificationKind::Attention, root_id,
                             titled(i18n::tr("{name} needs attention"), name), shown_headline, light,
                             protocol::Tab::Problems});
        attention_names.push_back(name);
      }
    } else {
      calms(root.attention_open, root.attention_calm_since, now);
    }

    if (status::is_failure(view.state)) {
      const bool had_answered = before != nullptr && status::answered_status(before->state) != nullptr;
      if (had_answered && opens(root.stopped_open, root.stopped_calm_since, now)) {
        stopped.push_back({NotificationKind::NotSyncing, root_id,
                           titled(i18n::tr("{name} is not syncing"), name), shown_headline, light,
                           protocol::Tab::Status});
        stopped_names.push_back(name);
      }
    } else {
      calms(root.stopped_open, root.stopped_calm_since, now);
    }

    if (status != nullptr) {
      gather_conflicts(root, *status);
    }
    if (auto told = told_conflicts(root, name, light, now, look_again_at)) {
      conflicts.push_back(std::move(*told));
    }
    next.roots.push_back(std::move(root));
  }

  NotifyDecision decision;
  decision.look_again_at = look_again_at;
  if (previous == nullptr) {
    // Start-up: an update already waiting is the baseline, as anything else already there.
    next.update_told = inputs.update_waiting;
  } else if (inputs.update_waiting && inputs.update_waiting != next.update_told) {
    next.update_told = inputs.update_waiting;
    decision.notifications.push_back({NotificationKind::Update, "",
                                      titled(i18n::tr("Velto {name} is available"), *inputs.update_waiting),
                                      i18n::tr("Open the settings to install it"),
                                      status::overall_light(current.roots), protocol::Tab::Settings});
  }
  decision.memory = std::move(next);
  if (!inputs.enabled) {
    decision.notifications.clear();
    return decision;
  }
  std::vector<Notification> roots_first;
  // English has no singular here: a summary is for two roots or more.
  const char* attention_title =
      i18n::trn("{n} folders need attention", "{n} folders need attention", attention.size());
  add_grouped(roots_first, std::move(attention), attention_names, attention_title, status::Light::Error,
              protocol::Tab::Problems);
  const char* stopped_title =
      i18n::trn("{n} folders are not syncing", "{n} folders are not syncing", stopped.size());
  add_grouped(roots_first, std::move(stopped), stopped_names, stopped_title, status::Light::NotRunning,
              protocol::Tab::Status);
  for (auto& one : conflicts) {
    roots_first.push_back(std::move(one));
  }
  for (auto& one : decision.notifications) {
    roots_first.push_back(std::move(one));
  }
  for (auto& one : roots_first) {
    // The titles are bounded where they are built; the bodies hold a daemon's words as they came.
    one.title = cut_to_bytes(one.title, k_title_bytes);
    one.body = cut_to_bytes(one.body, k_body_bytes);
  }
  decision.notifications = std::move(roots_first);
  return decision;
}

} // namespace tray
