#include "commands/dispatch.hpp"

#include "actions/choice.hpp"
#include "actions/conflicts.hpp"
#include "actions/deleted.hpp"
#include "actions/root_lookup.hpp"
#include "commands/snapshot.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/local.hpp"
#include "registry/registry.hpp"
#include "settings/login.hpp"
#include "settings/settings.hpp"
#include "status/condition.hpp"
#include "update/policy.hpp"
#include "update/update_now.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace commands {
namespace {

constexpr std::string_view k_null = "null";

Answer answer_of(const util::Result<void>& result) {
  if (!result) {
    return result.failure();
  }
  return std::string(k_null);
}

// A text answer, written as a JSON string. It is there to be shown, and may quote paths and daemons'
// texts: their controls are made visible.
Answer answer_of(const util::Result<std::string>& result) {
  if (!result) {
    return result.failure();
  }
  util::JsonWriter out;
  out.text(util::visible_controls(*result));
  return out.take();
}

// A small document answer, written once.
std::string compact(const util::Json& value) {
  util::JsonWriter out;
  util::write_json(out, value);
  return out.take();
}

// The order `act` gives for `what`: the daemon's operation of the same name.
std::optional<actions::DaemonOrder> act_order(std::string_view what) {
  if (what == "sync_now") {
    return actions::DaemonOrder::SyncNow;
  }
  if (what == "pause") {
    return actions::DaemonOrder::Pause;
  }
  if (what == "resume") {
    return actions::DaemonOrder::Resume;
  }
  return std::nullopt;
}

// A choice of the person's, run as the menu runs it: null, or the text it tells as a JSON string.
Answer choose(const actions::Choice& choice, const CommandContext& context) {
  auto told = actions::carry_out(choice, {context.hub, context.tools, context.act_timeout});
  if (!told) {
    return told.failure();
  }
  if (!*told) {
    return std::string(k_null);
  }
  return answer_of(util::Result<std::string>(std::move(**told)));
}

Answer act(const Call& call, const CommandContext& context) {
  const auto order = act_order(call.what);
  if (!order) {
    return util::fail("no such request: " + call.what);
  }
  return choose(actions::OrderDaemon{call.root_id, *order}, context);
}

// Only a root the window shows as gone leaves the list here: one whose daemon does not answer and
// whose folder no longer holds it. Anything else is more likely a folder on a disk not mounted yet.
Answer forget(const status::Hub& hub, const std::string& root_id) {
  const auto root = actions::find_root(hub, root_id);
  if (!root) {
    return root.failure();
  }
  if (!status::is_gone(root->state, root->folder_problem)) {
    // TRANSLATORS: {path} is the folder of the root the person asked to forget.
    return util::fail(i18n::fill(i18n::tr("{path} is not shown as gone, so it stays on the list; "
                                          "`velto forget --even-if-present` takes off one still there"),
                                 {{"path", root->entry.path}}));
  }
  const auto dir = protocol::user_dir();
  if (!dir) {
    return util::fail(i18n::tr("no home directory to find the registry in"));
  }
  return answer_of(registry::forget(*dir / "roots.json", root->entry));
}

Answer conflict(status::Hub& hub, const Call& call, const platform::ToolPaths& tools) {
  if (const auto root = actions::find_root(hub, call.root_id); !root) {
    return root.failure();
  }
  const auto action = actions::parse_conflict_action(call.what);
  if (!action) {
    return action.failure();
  }
  return answer_of(actions::resolve(hub, call.root_id, call.seq, *action, tools));
}

Answer refresh_conflicts(status::Hub& hub, const std::string& root_id) {
  const auto listed = hub.list_conflicts(root_id);
  if (!listed) {
    return listed.failure();
  }
  return std::string(k_null);
}

Answer deleted(const Call& call) {
  const auto list = actions::list_deleted(call.root_id, call.days);
  if (!list) {
    return list.failure();
  }
  return compact(actions::deleted_list_json(*list));
}

Answer update_now(const status::Hub& hub) {
  status::HubCopy copy = hub.copy();
  std::vector<update::RootAndState> roots;
  roots.reserve(copy.roots.size());
  for (auto& view : copy.roots) {
    roots.emplace_back(std::move(view.entry.root_id), std::move(view.state));
  }
  return answer_of(update::update_now(roots));
}

Answer close_window(const CommandContext& context) {
  if (!context.close_window) {
    return util::fail(i18n::tr("cannot close the window: no window is open"));
  }
  const auto closed = context.close_window();
  if (!closed) {
    return util::fail(
        i18n::fill(i18n::tr("cannot close the window: {reason}"), {{"reason", closed.error()}}));
  }
  return std::string(k_null);
}

} // namespace

Answer run_call(const Call& call, const CommandContext& context) {
  // The commands that look roots up or store in the hub; the window's host always has one.
  const auto on_hub = [&context](const auto& work) -> Answer {
    if (context.hub == nullptr) {
      return util::fail(actions::k_no_hub);
    }
    return work(*context.hub);
  };
  const platform::ToolPaths& tools = context.tools;
  switch (call.command) {
  case Command::Snapshot:
    return on_hub([](const status::Hub& hub) -> Answer { return snapshot(hub); });
  case Command::Act:
    return act(call, context);
  case Command::OpenFolder:
    return choose(actions::OpenRootFolder{call.root_id}, context);
  case Command::OpenServer:
    return choose(actions::OpenRootServer{call.root_id}, context);
  case Command::ShowChange:
    return choose(actions::ShowChange{call.root_id, call.path}, context);
  case Command::CopyChangePath:
    return choose(actions::CopyChangePath{call.root_id, call.path}, context);
  case Command::Forget:
    return on_hub([&](const status::Hub& hub) { return forget(hub, call.root_id); });
  case Command::Conflict:
    return on_hub([&](status::Hub& hub) { return conflict(hub, call, tools); });
  case Command::RefreshConflicts:
    return on_hub([&](status::Hub& hub) { return refresh_conflicts(hub, call.root_id); });
  case Command::Deleted:
    return deleted(call);
  case Command::Undelete:
    return answer_of(actions::undelete(call.root_id, call.ids));
  case Command::SetClock:
    return answer_of(settings::set_clock(call.clock));
  case Command::SetLogin:
    return answer_of(settings::set_login(call.on ? settings::LoginChoice::On : settings::LoginChoice::Off));
  case Command::SetNotify:
    return answer_of(settings::set_notify(call.on));
  case Command::SetUpdatePolicy:
    return answer_of(update::set_policy(call.policy));
  case Command::UpdateNow:
    return on_hub([](const status::Hub& hub) { return update_now(hub); });
  case Command::CloseWindow:
    return close_window(context);
  }
  // Every command is handled above; read_call makes no other.
  return util::fail("no such command");
}

Answer dispatch(std::string_view name, const util::Json& arguments, const CommandContext& context) {
  try {
    const auto call = read_call(name, arguments);
    if (!call) {
      return call.failure();
    }
    Answer answer = run_call(*call, context);
    // Texts from daemons, files and tools may carry invalid UTF-8 and controls; results were written
    // with replacements already, failure texts, which the page only shows, get them here.
    if (!answer) {
      return util::fail(util::visible_controls(util::utf8_lossy(answer.error())));
    }
    return answer;
  } catch (const std::exception& error) {
    return util::fail(
        i18n::fill(i18n::tr("the command failed: {reason}"), {{"reason", util::utf8_lossy(error.what())}}));
  }
}

} // namespace commands
