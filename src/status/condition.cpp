#include "status/condition.hpp"

#include "protocol/progress_words.hpp"
#include "status/time_words.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace status {
namespace {

struct SkipReason {
  std::string_view text;
  std::string_view todo;
};

constexpr std::string_view k_move_out = "move it out of the sync root to stop this report";

// Tried in this order; the first whose text follows ": " somewhere in the line wins.
// The last reason only ever matches lines no earlier one does.
constexpr std::array<SkipReason, 15> k_skip_reasons = {{
    {"named pipes are not synced", k_move_out},
    {"sockets are not synced", k_move_out},
    {"character devices are not synced", k_move_out},
    {"block devices are not synced", k_move_out},
    {"another filesystem is mounted here; sync does not cross mounts",
     "sync that filesystem as its own root"},
    {"waiting for permission", "give this user access to it, or let the program that blocks it allow it; it "
                               "is tried again by itself, and "
                               "until then it stays as it was, never taken for deleted"},
    {"file keeps changing", "sync again once it has stopped changing"},
    {"vanished while being scanned", "sync again"},
    {"destination cannot represent this", "the server keeps the data; read it with `velto export`"},
    {"this filesystem cannot hold this name", "the server and other devices keep it, and it comes here once "
                                              "renamed there or the name in its way here is "
                                              "gone; read it with `velto export`"},
    {"something this device excludes is at that name", "move what is here, and the server's comes; or bring "
                                                       "it in, by `velto include --merge` for a copy `velto "
                                                       "status` lists as left here, or by changing the rule"},
    {"could not be read", "check the disk, then sync again"},
    {"this kind of entry is not synced here", k_move_out},
    {"the server has this name in another form, which this filesystem takes for the same name",
     "rename it here to the server's form, and the two merge; until then it does not go up, nor the server's "
     "come "
     "down"},
    {"this folder is read-only for you, so a change made here is not uploaded",
     "it stays here as it is; to keep it, move it out of the sync root, and the server's version comes back; "
     "or ask "
     "a manager of the folder for write access, and it goes up"},
}};

// One allocation for a text made of pieces.
std::string join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.size();
  }
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) {
    out += part;
  }
  return out;
}

constexpr std::size_t k_time_room = 24; // "31 Dec 12:59 PM" and then some

// prefix, the time in words, then the rest, in one allocation.
std::string with_time(std::string_view prefix, const TimeWords& words, protocol::Time t,
                      std::initializer_list<std::string_view> rest = {}) {
  std::size_t size = prefix.size() + k_time_room;
  for (const std::string_view part : rest) {
    size += part.size();
  }
  std::string out;
  out.reserve(size);
  out += prefix;
  words.append(out, t);
  for (const std::string_view part : rest) {
    out += part;
  }
  return out;
}

std::string_view or_else(const std::optional<std::string>& text, std::string_view fallback) {
  return text ? std::string_view(*text) : fallback;
}

Light light_of_status(const protocol::DaemonStatus& status) {
  if (status.state == "error" || status.feed_down) {
    return Light::Error;
  }
  if (status.state == "paused") {
    // Paused without a person's pause: the daemon stopped itself and waits for someone.
    return status.paused_since ? Light::Paused : Light::Error;
  }
  if (status.paused_since) {
    return Light::Paused;
  }
  if (status.syncing || status.state.empty()) {
    return Light::Syncing;
  }
  if (status.state == "partial" || status.waiting || status.unwatched > 0) {
    return Light::Waiting;
  }
  return Light::Synced;
}

std::string headline_of_status(const protocol::DaemonStatus& status, protocol::Time now) {
  if (status.feed_down) {
    return join({"cannot reach the server: ", *status.feed_down});
  }
  if (status.state == "paused") {
    if (status.paused_since) {
      return with_time("paused by you since ", TimeWords(now), *status.paused_since);
    }
    return join({"paused: ", or_else(status.detail, "it waits for a person")});
  }
  if (status.state == "error") {
    return join({"sync failed: ", or_else(status.detail, "see its log")});
  }
  if (status.state.empty()) {
    return "starting";
  }
  // The light comes before "partial": a partial root that syncs reads as syncing.
  if (light_of_status(status) == Light::Syncing) {
    if (status.progress && status.syncing) {
      return join({"syncing: ", protocol::brief(*status.progress, now)});
    }
    return "syncing";
  }
  if (status.state == "partial") {
    return join({"partly synced: ", or_else(status.detail, "some changes wait")});
  }
  if (status.waiting) {
    return with_time("changes wait until ", TimeWords(now), status.waiting->until,
                     {": ", status.waiting->why});
  }
  if (status.last_synced == 0) {
    return "not fully synced yet";
  }
  return with_time("synced at ", TimeWords(now), status.last_synced);
}

Problem failure_problem(const RootState& state, const TimeWords& words) {
  if (const auto* none = std::get_if<NoDaemon>(&state)) {
    return {
        with_time("No daemon answers for this folder, since ", words, none->since),
        "Its changes are kept and wait until one runs: start the service that runs `velto daemon` here, or "
        "run it."};
  }
  if (const auto* untrusted = std::get_if<Untrusted>(&state)) {
    return {join({"Its daemon's address is not to be trusted: ", untrusted->message}),
            "Find what holds it: this user's daemon cannot answer there while it does."};
  }
  if (const auto* out_of_files = std::get_if<OutOfFiles>(&state)) {
    return {join({"Its daemon is not reached: ", out_of_files->message}),
            "The daemon is not at fault, and the tray tries again by itself. To follow every root at once, "
            "raise the tray's limit on open files (the session's LimitNOFILE=, or `nofile` in "
            "/etc/security/limits.conf) and start the tray again."};
  }
  const auto& unreachable = std::get<Unreachable>(state);
  return {join({"Its daemon cannot be reached: ", unreachable.message}),
          "The tray tries again by itself; if it stays, the daemon's log says more."};
}

void add_status_problems(const protocol::DaemonStatus& status, protocol::Time now,
                         std::vector<Problem>& out) {
  const std::size_t shown_not_applied = status.not_applied.size();
  out.reserve(6 + status.skips.size() + shown_not_applied);
  const TimeWords words(now);

  if (status.state == "paused" && !status.paused_since) {
    out.push_back(
        {join({"Sync paused itself: ", or_else(status.detail, "no reason given")}),
         "It waits for a person: deal with the reason, and it goes on; `velto status` in the folder says "
         "what it would do."});
  } else if (status.state == "partial") {
    out.push_back({join({"Some changes did not sync: ", or_else(status.detail, "see below")}),
                   "The daemon retries them; below is why each waits."});
  } else if (status.state == "error") {
    out.push_back(
        {join({"Sync failed: ", or_else(status.detail, "no reason given")}),
         "The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log says "
         "more."});
  }
  if (status.paused_since) {
    out.push_back({with_time("Paused by you since ", words, *status.paused_since),
                   "Resume from the menu: what changed meanwhile is kept, and syncs then."});
  }
  if (status.feed_down) {
    out.push_back(
        {join({"The server cannot be reached: ", *status.feed_down}),
         "Changes here are kept and wait, and go up once it answers: check the network or the server."});
  }
  if (status.waiting) {
    out.push_back(
        {with_time("Changes wait until ", words, status.waiting->until, {": ", status.waiting->why}),
         "Nothing to do: the daemon goes on by itself then."});
  }
  if (status.unwatched > 0) {
    // The plural is fixed: "1 folders are not watched".
    out.push_back({join({std::to_string(status.unwatched),
                         " folders are not watched, so changes in them wait for a full sync"}),
                   status.watch_limit_reached ? "Raise fs.inotify.max_user_watches."
                                              : "The full sync the daemon runs regularly finds them."});
  }
  for (const std::string& line : status.skips) {
    out.push_back({line, std::string(skip_todo(line))});
  }
  for (const protocol::NotApplied& entry : status.not_applied) {
    out.push_back({with_time(join({"Not applied here: ", entry.path, ": ", entry.text, " (since "}), words,
                             entry.since, {")"}),
                   "The server keeps it, so nothing is lost; this filesystem refused it here."});
  }
  if (status.not_applied_count > shown_not_applied) {
    out.push_back({join({"And ", std::to_string(status.not_applied_count - shown_not_applied),
                         " more not applied here"}),
                   "`velto status` in the folder lists them."});
  }
}

std::vector<Problem> problems_with(const RootState& state, protocol::Time now,
                                   const std::optional<Problem>& folder) {
  std::vector<Problem> out;
  if (const protocol::DaemonStatus* status = answered_status(state)) {
    add_status_problems(*status, now, out);
  } else if (is_failure(state)) {
    out.reserve(2);
    if (folder) {
      out.push_back(*folder);
    }
    out.push_back(failure_problem(state, TimeWords(now)));
  }
  return out;
}

} // namespace

namespace {

// Both names of a light: the word people read and the name the page is written with.
struct LightNames {
  std::string_view word;
  std::string_view name;
};

LightNames names_of(Light light) {
  switch (light) {
  case Light::Synced:
    return {"synced", "synced"};
  case Light::Syncing:
    return {"syncing", "syncing"};
  case Light::Waiting:
    return {"waiting", "waiting"};
  case Light::Paused:
    return {"paused", "paused"};
  case Light::Error:
    return {"needs attention", "error"};
  case Light::NotRunning:
    break;
  }
  return {"not running", "not_running"};
}

} // namespace

std::optional<protocol::Time> newest_conflict(const protocol::DaemonStatus& status) {
  std::optional<protocol::Time> newest;
  for (const auto& activity : status.recent) {
    if (activity.change == protocol::Change::Conflict && (!newest || activity.time > *newest)) {
      newest = activity.time;
    }
  }
  return newest;
}

std::string_view light_word(Light light) {
  return names_of(light).word;
}

std::string_view light_name(Light light) {
  return names_of(light).name;
}

Light light_of(const RootState& state) {
  const protocol::DaemonStatus* status = answered_status(state);
  return status == nullptr ? Light::NotRunning : light_of_status(*status);
}

Light most_severe(Light a, Light b) {
  return a < b ? b : a;
}

Light overall_light(std::span<const Light> lights) {
  if (lights.empty()) {
    return Light::NotRunning;
  }
  Light light = lights.front();
  for (const Light next : lights) {
    light = most_severe(light, next);
  }
  return light;
}

std::string headline(const RootState& state, protocol::Time now) {
  if (std::holds_alternative<Connecting>(state)) {
    return "connecting to its daemon";
  }
  if (const auto* none = std::get_if<NoDaemon>(&state)) {
    return with_time("not running, since ", TimeWords(now), none->since);
  }
  if (const auto* untrusted = std::get_if<Untrusted>(&state)) {
    return join({"not reached: ", untrusted->message});
  }
  if (const auto* unreachable = std::get_if<Unreachable>(&state)) {
    return join({"not reached: ", unreachable->message});
  }
  if (const auto* out_of_files = std::get_if<OutOfFiles>(&state)) {
    return join({"not reached: ", out_of_files->message});
  }
  return headline_of_status(std::get<Answered>(state).status, now);
}

std::vector<Problem> problems(const RootState& state, const std::optional<Problem>& folder,
                              protocol::Time now) {
  return problems_with(state, now, folder);
}

bool is_gone(const RootState& state, const std::optional<Problem>& folder) {
  return is_failure(state) && folder.has_value();
}

RootCondition condition_of(const RootState& state, const std::optional<Problem>& folder, protocol::Time now) {
  RootCondition condition;
  condition.light = light_of(state);
  condition.headline = headline(state, now);
  condition.problems = problems(state, folder, now);
  condition.gone = is_gone(state, folder);
  return condition;
}

std::string_view skip_todo(std::string_view line) {
  // Every occurrence of a reason starts right after some ": ", so looking at each ": " once finds
  // them all; the earliest reason in the table wins.
  std::size_t best = k_skip_reasons.size();
  for (std::size_t at = line.find(": "); at != std::string_view::npos; at = line.find(": ", at + 1)) {
    const std::string_view rest = line.substr(at + 2);
    for (std::size_t i = 0; i < best; ++i) {
      if (rest.starts_with(k_skip_reasons[i].text)) {
        best = i;
        break;
      }
    }
    if (best == 0) {
      break;
    }
  }
  return best < k_skip_reasons.size() ? k_skip_reasons[best].todo : std::string_view();
}

std::string root_name(std::string_view path) {
  // The last component that is an ordinary name, ignoring trailing separators and "." components;
  // "..", "." alone or the file-system root leave the whole path.
  std::string_view last;
  std::size_t at = 0;
  bool leading_dot = false;
  bool first = true;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      last = part;
      leading_dot = false;
    } else if (part == "." && first) {
      leading_dot = true;
    }
    first = false;
    at = end + 1;
  }
  if (last.empty() || last == ".." || leading_dot) {
    return util::utf8_lossy(path);
  }
  return util::utf8_lossy(last);
}

} // namespace status
