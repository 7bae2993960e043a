/*
 * Builds the JSON value the window's page draws from. The entry that takes a hub copies its state,
 * gathers the clock, settings, login and update state beside it, and hands both to the builder.
 * The builder makes one record per root, with its problems, recent activity and conflicts nested
 * inside, then adds the members shared by the whole window. A last walk over the finished tree
 * repairs its texts.
 */
#include "window/snapshot.hpp"

#include "actions/conflicts.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "settings/login.hpp"
#include "status/condition.hpp"
#include "status/time_words.hpp"
#include "util/text.hpp"

#include <cstddef>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace window {
namespace {

// A present but empty text stays an empty string; only an absent one becomes null, so the page can
// tell them apart.
util::Json text_or_null(const std::optional<std::string>& text) {
  return text ? util::Json(*text) : util::Json(nullptr);
}

util::Json path_or_null(const std::optional<std::filesystem::path>& path) {
  return path ? util::Json(util::path_text(*path)) : util::Json(nullptr);
}

// Something is at the path itself; a symbolic link counts even when it leads nowhere.
bool exists_here(const std::optional<std::string>& path) {
  if (!path) {
    return false;
  }
  // The error_code overload does not throw when the lookup fails; a missing path yields a status
  // that exists() turns into false.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(*path, error));
}

util::Json conflict_row(const protocol::OpenConflict& open, const status::TimeWords& words) {
  util::Json row = util::Json::object();
  row["seq"] = open.seq;
  row["time"] = open.time;
  row["when"] = words(open.time);
  row["device_name"] = open.device_name;
  row["copy_display"] = open.copy_display;
  row["original_display"] = text_or_null(open.original_display);
  row["copy_here"] = exists_here(open.copy);
  row["original_here"] = exists_here(open.original);
  row["can_swap"] = open.copy && open.original && actions::same_kind(*open.copy, *open.original);
  return row;
}

// Null when the root carries no list. Otherwise "open" is always an array: filled, with "error"
// null, when the listing worked, and empty beside the error text when it failed. An empty array
// alone therefore does not prove that there are no conflicts.
util::Json conflicts_record(const std::optional<status::ConflictList>& list, const status::TimeWords& words) {
  if (!list) {
    return nullptr;
  }
  util::Json record = util::Json::object();
  record["at"] = list->listed_at;
  record["at_when"] = words(list->listed_at);
  util::Json open = util::Json::array();
  if (list->outcome) {
    record["error"] = nullptr;
    for (const auto& conflict : *list->outcome) {
      open.push_back(conflict_row(conflict, words));
    }
  } else {
    record["error"] = list->outcome.error();
  }
  record["open"] = std::move(open);
  return record;
}

util::Json root_record(const status::RootView& view, const SnapshotInputs& inputs,
                       const status::TimeWords& words) {
  const status::RootCondition condition = status::condition_of(view.entry, view.state, inputs.now);
  // Null when there is no answered status to read. The record keeps its full shape even then:
  // "recent" is an empty array, "up" and "paused_by_you" are false and "version" is an empty
  // string.
  const protocol::DaemonStatus* answered = status::answered_status(view.state);

  util::Json problems = util::Json::array();
  for (const auto& problem : condition.problems) {
    util::Json row = util::Json::object();
    row["what"] = problem.what;
    row["todo"] = problem.todo;
    problems.push_back(std::move(row));
  }
  util::Json recent = util::Json::array();
  if (answered != nullptr) {
    for (const auto& activity : answered->recent) {
      util::Json row = protocol::write_activity(activity);
      row["when"] = words(activity.time);
      recent.push_back(std::move(row));
    }
  }

  util::Json record = util::Json::object();
  record["root_id"] = view.entry.root_id;
  record["name"] = status::root_name(view.entry.path);
  record["path"] = view.entry.path;
  record["server"] = view.entry.server;
  record["light"] = status::light_name(condition.light);
  record["light_word"] = status::light_word(condition.light);
  record["headline"] = condition.headline;
  record["up"] = answered != nullptr;
  // condition_of runs the folder check only for a root whose daemon failed to answer.
  record["gone"] = condition.gone;
  record["paused_by_you"] = answered != nullptr && answered->paused_since.has_value();
  record["version"] = answered != nullptr ? answered->version : std::string();
  record["problems"] = std::move(problems);
  record["recent"] = std::move(recent);
  record["conflicts"] = conflicts_record(view.conflicts, words);
  return record;
}

// The check comes first so that valid text is not rebuilt. Repair can lengthen a text: the bytes
// 61 FF 62 become 61 EF BF BD 62, five bytes instead of three.
void make_valid(std::string& text) {
  if (!util::is_valid_utf8(text)) {
    text = util::utf8_lossy(text);
  }
}

} // namespace

util::Json build_snapshot(const status::HubCopy& copy, const SnapshotInputs& inputs) {
  // One clock and one "today" for every time in the snapshot.
  const status::TimeWords words(inputs.now, inputs.clock);
  const status::Light light = status::overall_light(copy.roots);

  util::Json roots = util::Json::array();
  for (const auto& view : copy.roots) {
    roots.push_back(root_record(view, inputs, words));
  }

  util::Json snapshot = util::Json::object();
  snapshot["now"] = inputs.now;
  snapshot["light"] = status::light_name(light);
  snapshot["light_word"] = status::light_word(light);
  snapshot["registry"] = path_or_null(copy.registry_path);
  snapshot["registry_error"] = text_or_null(copy.registry_error);
  snapshot["tab"] = util::Json::array({copy.tab.sequence, copy.tab.name});
  snapshot["notice"] = util::Json::array({copy.notice.sequence, copy.notice.text});
  snapshot["clock"] = settings::clock_name(inputs.clock);
  snapshot["settings_error"] = text_or_null(inputs.settings_error);
  snapshot["settings_path"] = path_or_null(inputs.settings_path);
  snapshot["login"] = inputs.login;
  snapshot["file_manager"] = inputs.file_manager;
  snapshot["update"] = inputs.update.to_json();
  snapshot["roots"] = std::move(roots);
  // Has to stay last: it walks the finished tree, so the error texts, root names and update
  // members placed above are covered without a check at each assignment.
  make_texts_valid(snapshot);
  return snapshot;
}

util::Json snapshot(const status::Hub& hub) {
  status::HubCopy copy = hub.copy();
  SnapshotInputs inputs;
  inputs.now = status::unix_now();
  inputs.clock = settings::current_clock();
  inputs.settings_error = settings::settings_error();
  inputs.settings_path = settings::settings_path();
  inputs.login = settings::login_enabled();
  // The states are lent to the update view and put back, so that no root's recent list is copied twice.
  std::vector<status::RootState> states;
  states.reserve(copy.roots.size());
  for (auto& view : copy.roots) {
    states.push_back(std::move(view.state));
  }
  inputs.update = update::update_view(states, inputs.now);
  // States were pushed in root order, so the same index means the same root in both vectors. Until
  // this loop has run, the copy's states are moved-from, and build_snapshot reads them for the
  // lights and conditions.
  for (std::size_t index = 0; index < states.size(); ++index) {
    copy.roots[index].state = std::move(states[index]);
  }
  inputs.file_manager = platform::file_manager_name();
  return build_snapshot(copy, inputs);
}

// Recurses through arrays and objects; iterating an object yields its values, so keys are left
// alone. Strings are edited in place through a reference, and numbers, booleans and null fall
// through untouched.
void make_texts_valid(util::Json& value) {
  if (value.is_string()) {
    make_valid(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& member : value) {
      make_texts_valid(member);
    }
  }
}

} // namespace window
