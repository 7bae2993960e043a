#pragma once
// What the tray says about a root: its light, its one-line headline, its problems with what to
// do about each, whether it looks gone, and its name. The menu, the window and the probe all ask
// here, so they always agree. Nothing here fails or reads the disk: the folder check
// (folder_check.hpp) is made where a root's state is stored, and handed in with it.

#include "status/root_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace status {

// In order of severity, lowest first; lights combine to the most severe.
enum class Light { Synced, Syncing, Waiting, Paused, Error, NotRunning };

// The time of the newest conflict copy in the daemon's recent activity, if it shows one: the hub asks
// for the conflict list when it grows, and a notification tells of it.
std::optional<protocol::Time> newest_conflict(const protocol::DaemonStatus& status);

// The light's word for people: "synced", …, "needs attention", "not running".
std::string_view light_word(Light light);

// The light's name in what the tray writes for the page: "synced", …, "error", "not_running".
std::string_view light_name(Light light);

// A sentence saying what is wrong and one saying what to do; an empty todo is not shown.
struct Problem {
  std::string what;
  std::string todo;
  bool operator==(const Problem&) const = default;
};

Light light_of(const RootState& state);

// The more severe of two lights.
Light most_severe(Light a, Light b);

// The most severe of the lights; not_running when there are none.
Light overall_light(std::span<const Light> lights);

// The overall light of views that each hold a RootState as `state` (the hub's RootView).
template <typename Views>
  requires requires(const Views& views) { light_of(std::begin(views)->state); }
Light overall_light(const Views& views) {
  bool any = false;
  Light light = Light::Synced;
  for (const auto& view : views) {
    light = any ? most_severe(light, light_of(view.state)) : light_of(view.state);
    any = true;
  }
  return any ? light : Light::NotRunning;
}

// The root's one-line, lower-case status, with times in words against `now`.
std::string headline(const RootState& state, protocol::Time now);

// The root's problems in their fixed order. `folder` is the folder check made for this state
// (folder_check_for): for a root whose daemon is not answering, its problem comes first.
std::vector<Problem> problems(const RootState& state, const std::optional<Problem>& folder,
                              protocol::Time now);

// A failed root whose folder check found a problem: the one the window offers to forget.
bool is_gone(const RootState& state, const std::optional<Problem>& folder);

// Everything above for one root.
struct RootCondition {
  Light light = Light::NotRunning;
  std::string headline;
  std::vector<Problem> problems;
  bool gone = false;
};
RootCondition condition_of(const RootState& state, const std::optional<Problem>& folder, protocol::Time now);

// The to-do for one line of the daemon's skips: that of the first known reason whose text,
// preceded by ": ", occurs in the line; empty when none does.
std::string_view skip_todo(std::string_view line);

// The path's last component when that is an ordinary name, else the whole path; invalid UTF-8
// replaced.
std::string root_name(std::string_view path);

} // namespace status
