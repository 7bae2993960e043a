#include "app/probe.hpp"

#include "daemon_link/link.hpp"
#include "protocol/local.hpp"
#include "registry/registry.hpp"
#include "settings/settings.hpp"
#include "status/condition.hpp"
#include "status/folder_check.hpp"
#include "status/root_view.hpp"
#include "status/time_words.hpp"
#include "tray/menu_model.hpp"
#include "update/update_report.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <string>

namespace app {
namespace {

using protocol::Time;

constexpr std::size_t k_recent_lines = 5;

std::string count_of_roots(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " root" : " roots");
}

// The status ask's outcome as the connection state the hub would keep.
status::RootState ask_status(const std::string& root_id, std::chrono::milliseconds timeout, Time now) {
  auto answer = daemon_link::ask_for<protocol::reply::Status>(root_id, protocol::request::Status{}, timeout);
  if (!answer) {
    return status::failed_state(answer.error(), now);
  }
  return status::Answered{std::move(answer->status)};
}

status::ConflictList ask_conflicts(const std::string& root_id, std::chrono::milliseconds timeout) {
  auto answer =
      daemon_link::ask_for<protocol::reply::Conflicts>(root_id, protocol::request::Conflicts{}, timeout);
  status::ConflictList list;
  list.listed_at = status::unix_now();
  if (answer) {
    list.outcome = std::move(answer->open);
  } else {
    list.outcome = util::fail(answer.error().text);
  }
  return list;
}

std::string_view direction_word(protocol::Direction direction) {
  return direction == protocol::Direction::Up ? "sent" : "came";
}

void report_daemon(const protocol::DaemonStatus& status, const status::TimeWords& words, Output& out) {
  out.line("  daemon " + (status.version.empty() ? std::string("?") : status.version) + " (process " +
           std::to_string(status.pid) + "), at sequence " + std::to_string(status.head) + ", " +
           std::to_string(status.syncs) + " syncs, " + std::to_string(status.watched) + " folders watched");
  if (status.recent.empty()) {
    out.line("  recent: nothing yet");
    return;
  }
  out.line("  recent, newest first, " + std::to_string(status.recent.size()) + " kept:");
  const auto shown = std::min(status.recent.size(), k_recent_lines);
  for (std::size_t index = 0; index < shown; ++index) {
    const auto& activity = status.recent[index];
    std::string line = "    " + words(activity.time);
    line.append(" ").append(direction_word(activity.direction));
    line.append(" ").append(tray::change_word(activity.change));
    line.append(" ").append(activity.path);
    if (activity.to) {
      line.append(" -> ").append(*activity.to);
    }
    out.line(line);
  }
}

void report_problems(const std::vector<status::Problem>& problems, Output& out) {
  if (problems.empty()) {
    out.line("  problems: none");
    return;
  }
  out.line("  problems:");
  for (const auto& problem : problems) {
    out.line("    - " + problem.what);
    if (!problem.todo.empty()) {
      out.line("      " + problem.todo);
    }
  }
}

void report_conflicts(const status::ConflictList& list, const status::TimeWords& words, Output& out) {
  if (!list.outcome) {
    out.line("  conflicts: cannot list them: " + list.outcome.error());
    return;
  }
  const auto& open = *list.outcome;
  if (open.empty()) {
    out.line("  conflicts: none open");
    return;
  }
  out.line("  conflicts, " + std::to_string(open.size()) + " open:");
  for (const auto& conflict : open) {
    out.line("    " + std::to_string(conflict.seq) + " " + words(conflict.time) + " from " +
             conflict.device_name + ": " + conflict.copy_display + " against " +
             conflict.original_display.value_or("what is since deleted") +
             (conflict.copy ? "" : " (the copy is not here)"));
  }
}

// The report's own words hold no control characters; the texts it quotes (a daemon's error, a
// path, a device name, a file's fault) may. Written as visible escapes, each stays on its line and
// none can move the terminal's cursor or forge a line of the report.
class VisibleLines final : public Output {
public:
  explicit VisibleLines(Output& out) : m_out(out) {}
  void line(std::string_view text) override { m_out.line(util::visible_controls(text)); }

private:
  Output& m_out;
};

int report(const ProbeOptions& options, Output& out);

} // namespace

int run_probe(const ProbeOptions& options, Output& out) {
  VisibleLines visible(out);
  return report(options, visible);
}

namespace {

int report(const ProbeOptions& options, Output& out) {
  settings::load_settings();
  if (const auto error = settings::settings_error()) {
    out.line("settings: " + *error + ": using the defaults");
  }
  const auto dir = protocol::user_dir();
  if (!dir) {
    out.line("registry: no home directory to find it in");
    return k_exit_registry_unreadable;
  }
  const auto registry_path = *dir / "roots.json";
  const auto registry = registry::load(registry_path);
  if (!registry) {
    out.line("registry: " + registry.error());
    return k_exit_registry_unreadable;
  }
  out.line("registry: " + util::path_text(registry_path) + ": " + count_of_roots(registry->roots.size()));

  const Time now = status::unix_now();
  const status::TimeWords words(now);
  std::vector<status::RootView> views;
  for (const auto& entry : registry->roots) {
    status::RootView view;
    view.entry = entry;
    view.state = ask_status(entry.root_id, options.status_timeout, now);
    view.folder_problem = status::folder_check_for(view.entry, view.state);
    const auto* answered = status::answered_status(view.state);
    if (options.conflicts && answered != nullptr) {
      view.conflicts = ask_conflicts(entry.root_id, options.conflicts_timeout);
    }

    out.line("");
    out.line(entry.path);
    out.line("  root " + entry.root_id + ", server " + entry.server);
    const auto condition = status::condition_of(view.state, view.folder_problem, now);
    out.line("  " + std::string(status::light_word(condition.light)) + ": " + condition.headline);
    if (answered != nullptr) {
      report_daemon(*answered, words, out);
    }
    report_problems(condition.problems, out);
    if (view.conflicts) {
      report_conflicts(*view.conflicts, words, out);
    }
    views.push_back(std::move(view));
  }
  out.line("tray icon: " + std::string(status::light_word(status::overall_light(views))));
  for (const auto& line : update::update_report_lines(now)) {
    out.line(line);
  }
  return 0;
}

} // namespace
} // namespace app
