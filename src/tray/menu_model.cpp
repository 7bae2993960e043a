#include "tray/menu_model.hpp"

#include "actions/paths.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "status/time_words.hpp"
#include "tray/label_text.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <ctime>
#include <utility>

namespace tray {
namespace {

std::string tooltip_for(const MenuModel& model) {
  if (model.roots.empty()) {
    return i18n::tr("Velto: no roots on this device");
  }
  if (model.roots.size() == 1) {
    // TRANSLATORS: the tray's tooltip with one root: {line} is the root's name and headline.
    return i18n::fill(i18n::tr("Velto: {line}"), {{"line", model.roots.front().line}});
  }
  // TRANSLATORS: the tray's tooltip: {light} is the word for the worst state, such as "syncing".
  return i18n::fill(i18n::trn("Velto: {n} roots, {light}", "Velto: {n} roots, {light}", model.roots.size()),
                    {{"n", std::to_string(model.roots.size())}, {"light", status::light_word(model.light)}});
}

// A change that stays inside its root, before it gets its label.
struct Candidate {
  const protocol::Activity* activity;
  // The path where the change left the item, relative to the root.
  const std::string* path;
  const status::RootView* root;
  const std::string* root_name;
  std::filesystem::path full_path;
};

void collect_candidates(const status::RootView& root, const std::string& name, std::vector<Candidate>& out) {
  const protocol::DaemonStatus* daemon_status = status::answered_status(root.state);
  if (daemon_status == nullptr) {
    return;
  }
  for (const protocol::Activity& activity : daemon_status->recent) {
    const std::string& path =
        activity.change == protocol::Change::Moved && activity.to.has_value() ? *activity.to : activity.path;
    // The path is resolved only for the changes that are shown (see build_menu_model).
    out.push_back(Candidate{&activity, &path, &root, &name, {}});
  }
}

std::string recent_label(const Candidate& item, const status::TimeWords& words, bool several_roots) {
  std::string shown = several_roots ? *item.root_name + "/" + util::visible_controls(*item.path)
                                    : util::visible_controls(*item.path);
  // TRANSLATORS: a line of the menu's recent activity: "16:52  ↑ added  ·  Docs/report.pdf"; {arrow}
  // is ↑ for a change sent up, ↓ for one that came down.
  return i18n::fill(i18n::tr("{time}  {arrow} {change}  ·  {path}"),
                    {{"time", words(item.activity->time)},
                     {"arrow", item.activity->direction == protocol::Direction::Up ? "↑" : "↓"},
                     {"change", change_word(item.activity->change)},
                     {"path", shorten_middle(shown, k_shown_path_length)}});
}

std::size_t open_conflicts(const status::RootView& root) {
  if (!root.conflicts.has_value() || !root.conflicts->outcome.has_value()) {
    return 0;
  }
  return root.conflicts->outcome.value().size();
}

// The first instant of the local day after the one `now` falls on.
std::optional<protocol::Time> next_local_midnight(protocol::Time now) {
  const auto seconds = static_cast<std::time_t>(now);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) {
    return std::nullopt;
  }
  local.tm_mday += 1;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&local);
  if (midnight == static_cast<std::time_t>(-1) || midnight <= seconds) {
    return std::nullopt;
  }
  return static_cast<protocol::Time>(midnight);
}

// When the span "for …" since `started` next reads differently: it counts seconds for the first
// hour, then minutes.
protocol::Time next_span_step(protocol::Time started, protocol::Time now) {
  if (started >= now) {
    return started + 1;
  }
  const protocol::Time elapsed = now - started;
  return elapsed < 3600 ? now + 1 : now + (60 - elapsed % 60);
}

void keep_earliest(std::optional<protocol::Time>& earliest, protocol::Time candidate) {
  if (!earliest || candidate < *earliest) {
    earliest = candidate;
  }
}

// Whether both instants fall on one local date.
bool same_local_day(protocol::Time a, protocol::Time b) {
  const auto ta = static_cast<std::time_t>(a);
  const auto tb = static_cast<std::time_t>(b);
  std::tm la{};
  std::tm lb{};
  return ::localtime_r(&ta, &la) != nullptr && ::localtime_r(&tb, &lb) != nullptr &&
         la.tm_year == lb.tm_year && la.tm_yday == lb.tm_yday;
}

} // namespace

std::optional<protocol::Time> next_text_change(const status::HubCopy& hub, protocol::Time now) {
  std::optional<protocol::Time> next;
  const std::optional<protocol::Time> midnight = next_local_midnight(now);
  for (const status::RootView& root : hub.roots) {
    // Each candidate counts only when the root's line reads differently then.
    const std::string line = status::headline(root.state, now);
    const protocol::DaemonStatus* daemon_status = status::answered_status(root.state);
    if (daemon_status != nullptr && daemon_status->syncing && daemon_status->progress) {
      const protocol::Time step = next_span_step(daemon_status->progress->started, now);
      if (status::headline(root.state, step) != line) {
        keep_earliest(next, step);
      }
    }
    if (midnight && status::headline(root.state, *midnight) != line) {
      keep_earliest(next, *midnight);
    }
    // A recent change's time reads as a time of day on its own day only.
    if (midnight && daemon_status != nullptr) {
      for (const protocol::Activity& activity : daemon_status->recent) {
        if (same_local_day(activity.time, now) || same_local_day(activity.time, *midnight)) {
          keep_earliest(next, *midnight);
          break;
        }
      }
    }
  }
  return next;
}

std::string_view change_word(protocol::Change change) {
  switch (change) {
  case protocol::Change::Added:
    return i18n::trp("change", "added");
  case protocol::Change::Changed:
    return i18n::trp("change", "changed");
  case protocol::Change::Metadata:
    return i18n::trp("change", "metadata changed");
  case protocol::Change::Moved:
    return i18n::trp("change", "moved");
  case protocol::Change::Removed:
    return i18n::trp("change", "removed");
  case protocol::Change::Conflict:
    break;
  }
  return i18n::trp("change", "conflict copy made");
}

MenuModel build_menu_model(const status::HubCopy& hub, protocol::Time now,
                           std::optional<std::string> available) {
  MenuModel model;
  if (hub.registry_error) {
    model.registry_error = util::visible_controls(*hub.registry_error);
  }
  if (available) {
    model.available = util::visible_controls(*available);
  }

  std::vector<status::Light> lights;
  lights.reserve(hub.roots.size());
  model.roots.reserve(hub.roots.size());
  for (const status::RootView& root : hub.roots) {
    status::RootCondition condition = status::condition_of(root.state, root.folder_problem, now);
    MenuRoot line;
    line.root_id = root.entry.root_id;
    // Names and headlines quote paths and daemons' texts: their controls are made visible, so that
    // none can break a label's line, forge another or turn its text around.
    line.name = util::visible_controls(status::root_name(root.entry.path));
    // TRANSLATORS: a root's line in the menu: its name, then its headline ("Docs: synced at 16:52").
    line.line = i18n::fill(i18n::tr("{root}: {headline}"),
                           {{"root", line.name}, {"headline", util::visible_controls(condition.headline)}});
    const protocol::DaemonStatus* daemon_status = status::answered_status(root.state);
    line.up = daemon_status != nullptr;
    line.paused_by_you = daemon_status != nullptr && daemon_status->paused_since.has_value();
    model.any_up = model.any_up || line.up;
    if (const auto* out_of_files = std::get_if<status::OutOfFiles>(&root.state)) {
      if (model.out_of_files++ == 0) {
        model.out_of_files_reason = util::visible_controls(out_of_files->message);
      }
    }
    model.problems += condition.problems.size();
    model.conflicts += open_conflicts(root);
    lights.push_back(condition.light);
    model.roots.push_back(std::move(line));
  }
  model.light = status::overall_light(std::span<const status::Light>(lights));
  model.tooltip = tooltip_for(model);

  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < hub.roots.size(); ++i) {
    collect_candidates(hub.roots[i], model.roots[i].name, candidates);
  }
  // Stable, so that equal times keep root order and then the daemon's order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.activity->time > b.activity->time;
  });
  // The newest that stay inside their root, resolved in order until enough are found: resolving every
  // path first costs most of a build for many busy roots.
  std::size_t kept = 0;
  for (std::size_t index = 0; index < candidates.size() && kept < k_recent_kept; ++index) {
    Candidate& item = candidates[index];
    auto full_path = actions::resolve_change_path(std::filesystem::path(item.root->entry.path), *item.path);
    if (!full_path.has_value()) {
      continue;
    }
    item.full_path = std::move(*full_path);
    if (index != kept) {
      candidates[kept] = std::move(item);
    }
    ++kept;
  }
  candidates.resize(kept);
  const status::TimeWords words(now);
  const bool several_roots = hub.roots.size() > 1;
  model.recent.reserve(candidates.size());
  for (Candidate& item : candidates) {
    model.recent.push_back(RecentItem{recent_label(item, words, several_roots),
                                      std::filesystem::path(item.root->entry.path),
                                      std::move(item.full_path)});
  }
  return model;
}

} // namespace tray
