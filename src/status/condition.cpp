#include "status/condition.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/progress_words.hpp"
#include "status/time_words.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace status {
namespace {

using i18n::fill;
using i18n::tr;
using i18n::trn;
using i18n::trp;

struct SkipReason {
  // As the daemon writes it: matched, never translated.
  std::string_view text;
  const char* todo;
};

constexpr const char* k_move_out = i18n::marked("move it out of the sync root to stop this report");

// Tried in this order; the first whose text follows ": " somewhere in the line wins.
// The last reason only ever matches lines no earlier one does.
constexpr std::array<SkipReason, 15> k_skip_reasons = {{
    {"named pipes are not synced", k_move_out},
    {"sockets are not synced", k_move_out},
    {"character devices are not synced", k_move_out},
    {"block devices are not synced", k_move_out},
    {"another filesystem is mounted here; sync does not cross mounts",
     i18n::marked("sync that filesystem as its own root")},
    {"waiting for permission",
     i18n::marked("give this user access to it, or let the program that blocks it allow it; it "
                  "is tried again by itself, and "
                  "until then it stays as it was, never taken for deleted")},
    {"file keeps changing", i18n::marked("sync again once it has stopped changing")},
    {"vanished while being scanned", i18n::marked("sync again")},
    {"destination cannot represent this",
     i18n::marked("the server keeps the data; read it with `velto export`")},
    {"this filesystem cannot hold this name",
     i18n::marked("the server and other devices keep it, and it comes here once "
                  "renamed there or the name in its way here is "
                  "gone; read it with `velto export`")},
    {"something this device excludes is at that name",
     i18n::marked("move what is here, and the server's comes; or bring "
                  "it in, by `velto include --merge` for a copy `velto "
                  "status` lists as left here, or by changing the rule")},
    {"could not be read", i18n::marked("check the disk, then sync again")},
    {"this kind of entry is not synced here", k_move_out},
    {"the server has this name in another form, which this filesystem takes for the same name",
     i18n::marked("rename it here to the server's form, and the two merge; until then it does not go up, nor "
                  "the server's "
                  "come "
                  "down")},
    {"this folder is read-only for you, so a change made here is not uploaded",
     i18n::marked("it stays here as it is; to keep it, move it out of the sync root, and the server's "
                  "version comes back; "
                  "or ask "
                  "a manager of the folder for write access, and it goes up")},
}};

// The time in words as a placeholder's value.
std::string at_time(const TimeWords& words, protocol::Time t) {
  return words(t);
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
    return fill(tr("cannot reach the server: {reason}"), {{"reason", *status.feed_down}});
  }
  if (status.state == "paused") {
    if (status.paused_since) {
      return fill(tr("paused by you since {time}"),
                  {{"time", at_time(TimeWords(now), *status.paused_since)}});
    }
    return fill(tr("paused: {reason}"), {{"reason", or_else(status.detail, tr("it waits for a person"))}});
  }
  if (status.state == "error") {
    return fill(tr("sync failed: {reason}"), {{"reason", or_else(status.detail, tr("see its log"))}});
  }
  if (status.state.empty()) {
    return tr("starting");
  }
  // The light comes before "partial": a partial root that syncs reads as syncing.
  if (light_of_status(status) == Light::Syncing) {
    if (status.progress && status.syncing) {
      return fill(tr("syncing: {progress}"), {{"progress", protocol::brief(*status.progress, now)}});
    }
    return trp("headline", "syncing");
  }
  if (status.state == "partial") {
    return fill(tr("partly synced: {reason}"), {{"reason", or_else(status.detail, tr("some changes wait"))}});
  }
  if (status.waiting) {
    return fill(tr("changes wait until {time}: {reason}"),
                {{"time", at_time(TimeWords(now), status.waiting->until)}, {"reason", status.waiting->why}});
  }
  if (status.last_synced == 0) {
    return tr("not fully synced yet");
  }
  return fill(tr("synced at {time}"), {{"time", at_time(TimeWords(now), status.last_synced)}});
}

Problem failure_problem(const RootState& state, const TimeWords& words) {
  if (const auto* none = std::get_if<NoDaemon>(&state)) {
    return {
        fill(tr("No daemon answers for this folder, since {time}"), {{"time", at_time(words, none->since)}}),
        tr("Its changes are kept and wait until one runs: start the service that runs `velto daemon` here, "
           "or "
           "run it.")};
  }
  if (const auto* untrusted = std::get_if<Untrusted>(&state)) {
    return {fill(tr("Its daemon's address is not to be trusted: {reason}"), {{"reason", untrusted->message}}),
            tr("Find what holds it: this user's daemon cannot answer there while it does.")};
  }
  if (const auto* out_of_files = std::get_if<OutOfFiles>(&state)) {
    return {
        fill(tr("Its daemon is not reached: {reason}"), {{"reason", out_of_files->message}}),
        tr("The daemon is not at fault, and the tray tries again by itself. To follow every root at once, "
           "raise the tray's limit on open files (the session's LimitNOFILE=, or `nofile` in "
           "/etc/security/limits.conf) and start the tray again.")};
  }
  const auto& unreachable = std::get<Unreachable>(state);
  return {fill(tr("Its daemon cannot be reached: {reason}"), {{"reason", unreachable.message}}),
          tr("The tray tries again by itself; if it stays, the daemon's log says more.")};
}

void add_status_problems(const protocol::DaemonStatus& status, protocol::Time now,
                         std::vector<Problem>& out) {
  const std::size_t shown_not_applied = status.not_applied.size();
  out.reserve(6 + status.skips.size() + shown_not_applied);
  const TimeWords words(now);

  if (status.state == "paused" && !status.paused_since) {
    out.push_back(
        {fill(tr("Sync paused itself: {reason}"),
              {{"reason", or_else(status.detail, tr("no reason given"))}}),
         tr("It waits for a person: deal with the reason, and it goes on; `velto status` in the folder says "
            "what it would do.")});
  } else if (status.state == "partial") {
    out.push_back({fill(tr("Some changes did not sync: {reason}"),
                        {{"reason", or_else(status.detail, tr("see below"))}}),
                   tr("The daemon retries them; below is why each waits.")});
  } else if (status.state == "error") {
    out.push_back(
        {fill(tr("Sync failed: {reason}"), {{"reason", or_else(status.detail, tr("no reason given"))}}),
         tr("The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log says "
            "more.")});
  }
  if (status.paused_since) {
    out.push_back({fill(tr("Paused by you since {time}"), {{"time", at_time(words, *status.paused_since)}}),
                   tr("Resume from the menu: what changed meanwhile is kept, and syncs then.")});
  }
  if (status.feed_down) {
    out.push_back(
        {fill(tr("The server cannot be reached: {reason}"), {{"reason", *status.feed_down}}),
         tr("Changes here are kept and wait, and go up once it answers: check the network or the server.")});
  }
  if (status.waiting) {
    out.push_back({fill(tr("Changes wait until {time}: {reason}"),
                        {{"time", at_time(words, status.waiting->until)}, {"reason", status.waiting->why}}),
                   tr("Nothing to do: the daemon goes on by itself then.")});
  }
  if (status.unwatched > 0) {
    // English keeps one form ("1 folders are not watched"); other languages have theirs.
    out.push_back(
        {fill(trn("{n} folders are not watched, so changes in them wait for a full sync",
                  "{n} folders are not watched, so changes in them wait for a full sync", status.unwatched),
              {{"n", std::to_string(status.unwatched)}}),
         status.watch_limit_reached ? tr("Raise fs.inotify.max_user_watches.")
                                    : tr("The full sync the daemon runs regularly finds them.")});
  }
  for (const std::string& line : status.skips) {
    out.push_back({line, std::string(skip_todo(line))});
  }
  for (const protocol::NotApplied& entry : status.not_applied) {
    out.push_back(
        {fill(tr("Not applied here: {path}: {reason} (since {time})"),
              {{"path", entry.path}, {"reason", entry.text}, {"time", at_time(words, entry.since)}}),
         tr("The server keeps it, so nothing is lost; this filesystem refused it here.")});
  }
  if (status.not_applied_count > shown_not_applied) {
    const std::uint64_t more = status.not_applied_count - shown_not_applied;
    // English keeps one form ("And 1 more not applied here").
    out.push_back({fill(trn("And {n} more not applied here", "And {n} more not applied here", more),
                        {{"n", std::to_string(more)}}),
                   tr("`velto status` in the folder lists them.")});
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
    return {trp("light", "synced"), "synced"};
  case Light::Syncing:
    return {trp("light", "syncing"), "syncing"};
  case Light::Waiting:
    return {trp("light", "waiting"), "waiting"};
  case Light::Paused:
    return {trp("light", "paused"), "paused"};
  case Light::Error:
    return {trp("light", "needs attention"), "error"};
  case Light::NotRunning:
    break;
  }
  return {trp("light", "not running"), "not_running"};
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
    return tr("connecting to its daemon");
  }
  if (const auto* none = std::get_if<NoDaemon>(&state)) {
    return fill(tr("not running, since {time}"), {{"time", at_time(TimeWords(now), none->since)}});
  }
  if (const auto* untrusted = std::get_if<Untrusted>(&state)) {
    return fill(tr("not reached: {reason}"), {{"reason", untrusted->message}});
  }
  if (const auto* unreachable = std::get_if<Unreachable>(&state)) {
    return fill(tr("not reached: {reason}"), {{"reason", unreachable->message}});
  }
  if (const auto* out_of_files = std::get_if<OutOfFiles>(&state)) {
    return fill(tr("not reached: {reason}"), {{"reason", out_of_files->message}});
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
  return best < k_skip_reasons.size() ? std::string_view(i18n::tr(k_skip_reasons[best].todo))
                                      : std::string_view();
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
