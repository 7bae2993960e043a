#include "commands/snapshot.hpp"

#include "actions/conflicts.hpp"
#include "i18n/language.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "settings/login.hpp"
#include "status/condition.hpp"
#include "status/time_words.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

namespace commands {
namespace {

// A text the page only shows, from a daemon, a file or a path: its controls made visible, so that it
// keeps to its line and its order (the page sends ids back, never these).
std::optional<std::string> shown(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  return util::visible_controls(*text);
}

void path_or_null(util::JsonWriter& out, const std::optional<std::filesystem::path>& path) {
  if (path) {
    out.text(path->native());
  } else {
    out.null();
  }
}

// Something is at the path itself; a symbolic link counts even when it leads nowhere.
bool exists_here(const std::optional<std::string>& path) {
  if (!path) {
    return false;
  }
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(*path, error));
}

void write_words(util::JsonWriter& out, const status::TimeWords& words, protocol::Time time) {
  out.text(words(time));
}

void write_conflict_row(util::JsonWriter& out, const protocol::OpenConflict& open,
                        const status::TimeWords& words) {
  out.begin_object();
  out.key("seq").number(open.seq);
  out.key("time").number(open.time);
  out.key("when");
  write_words(out, words, open.time);
  out.key("device_name").text(util::visible_controls(open.device_name));
  out.key("copy_display").text(util::visible_controls(open.copy_display));
  out.key("original_display").text_or_null(shown(open.original_display));
  out.key("copy_here").boolean(exists_here(open.copy));
  out.key("original_here").boolean(exists_here(open.original));
  out.key("can_swap").boolean(open.copy && open.original && actions::same_kind(*open.copy, *open.original));
  out.end_object();
}

void write_conflicts(util::JsonWriter& out, const std::optional<status::ConflictList>& list,
                     const status::TimeWords& words) {
  if (!list) {
    out.null();
    return;
  }
  out.begin_object();
  out.key("at").number(list->listed_at);
  out.key("at_when");
  write_words(out, words, list->listed_at);
  if (list->outcome) {
    out.key("error").null();
    out.key("open").begin_array();
    for (const auto& conflict : *list->outcome) {
      write_conflict_row(out, conflict, words);
    }
    out.end_array();
  } else {
    out.key("error").text(util::visible_controls(list->outcome.error()));
    out.key("open").begin_array().end_array();
  }
  out.end_object();
}

void write_root(util::JsonWriter& out, const status::RootView& view, const SnapshotInputs& inputs,
                const status::TimeWords& words) {
  const status::RootCondition condition = status::condition_of(view.state, view.folder_problem, inputs.now);
  const protocol::DaemonStatus* answered = status::answered_status(view.state);

  out.begin_object();
  out.key("root_id").text(view.entry.root_id);
  out.key("name").text(util::visible_controls(status::root_name(view.entry.path)));
  out.key("path").text(util::visible_controls(view.entry.path));
  out.key("server").text(view.entry.server);
  out.key("light").text(status::light_name(condition.light));
  out.key("light_word").text(status::light_word(condition.light));
  out.key("headline").text(util::visible_controls(condition.headline));
  out.key("up").boolean(answered != nullptr);
  // The hub made the folder check when it stored the state: drawing the page reads no file.
  out.key("gone").boolean(condition.gone);
  out.key("paused_by_you").boolean(answered != nullptr && answered->paused_since.has_value());
  out.key("version").text(
      util::visible_controls(answered != nullptr ? std::string_view(answered->version) : std::string_view()));
  out.key("problems").begin_array();
  for (const auto& problem : condition.problems) {
    out.begin_object()
        .key("what")
        .text(util::visible_controls(problem.what))
        .key("todo")
        .text(util::visible_controls(problem.todo))
        .end_object();
  }
  out.end_array();
  out.key("recent").begin_array();
  if (answered != nullptr) {
    for (const auto& activity : answered->recent) {
      out.begin_object();
      protocol::write_activity_members(out, activity);
      out.key("when");
      write_words(out, words, activity.time);
      // What the page shows of the paths, which it sends back as they are.
      out.key("where").text(
          util::visible_controls(activity.to ? activity.path + " → " + *activity.to : activity.path));
      out.end_object();
    }
  }
  out.end_array();
  out.key("conflicts");
  write_conflicts(out, view.conflicts, words);
  out.end_object();
}

// The size of the last snapshot written: the next one is about as large, so its string is made
// large enough at once instead of growing (and copying) a dozen times on the way.
std::atomic<std::size_t> g_last_size{0};

} // namespace

std::string write_snapshot(const status::HubCopy& copy, const SnapshotInputs& inputs) {
  // One clock and one "today" for every time in the snapshot.
  const status::TimeWords words(inputs.now, inputs.clock);
  const status::Light light = status::overall_light(copy.roots);
  const std::size_t last = g_last_size.load(std::memory_order_relaxed);

  util::JsonWriter out(std::max<std::size_t>(last + last / 8, 4096));
  out.begin_object();
  out.key("now").number(inputs.now);
  out.key("language").text(inputs.language);
  out.key("light").text(status::light_name(light));
  out.key("light_word").text(status::light_word(light));
  out.key("registry");
  path_or_null(out, copy.registry_path);
  out.key("registry_error").text_or_null(shown(copy.registry_error));
  out.key("tab").begin_array().number(copy.tab.sequence).text(copy.tab.name).end_array();
  out.key("notice")
      .begin_array()
      .number(copy.notice.sequence)
      .text(util::visible_controls(copy.notice.text))
      .end_array();
  out.key("clock").text(settings::clock_name(inputs.clock));
  out.key("settings_error").text_or_null(inputs.settings_error);
  out.key("settings_path");
  path_or_null(out, inputs.settings_path);
  out.key("login").boolean(inputs.login);
  out.key("notify").boolean(inputs.notify);
  out.key("file_manager").text(inputs.file_manager);
  out.key("update");
  util::write_json(out, inputs.update.to_json());
  out.key("roots").begin_array();
  for (const auto& view : copy.roots) {
    write_root(out, view, inputs, words);
  }
  out.end_array();
  out.end_object();

  g_last_size.store(out.view().size(), std::memory_order_relaxed);
  return out.take();
}

std::string snapshot(const status::Hub& hub) {
  status::HubCopy copy = hub.copy();
  SnapshotInputs inputs;
  inputs.now = status::unix_now();
  inputs.language = i18n::language();
  inputs.clock = settings::current_clock();
  inputs.settings_error = settings::settings_error();
  inputs.settings_path = settings::settings_path();
  inputs.login = settings::login_enabled();
  inputs.notify = settings::current_notify();
  // The states are lent to the update view and put back, so that no root's recent list is copied twice.
  std::vector<status::RootState> states;
  states.reserve(copy.roots.size());
  for (auto& view : copy.roots) {
    states.push_back(std::move(view.state));
  }
  inputs.update = update::update_view(states, inputs.now);
  for (std::size_t index = 0; index < states.size(); ++index) {
    copy.roots[index].state = std::move(states[index]);
  }
  inputs.file_manager = platform::file_manager_name();
  return write_snapshot(copy, inputs);
}

} // namespace commands
