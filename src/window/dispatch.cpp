#include "window/dispatch.hpp"

#include "actions/conflicts.hpp"
#include "actions/copy_path.hpp"
#include "actions/deleted.hpp"
#include "actions/folder_actions.hpp"
#include "actions/root_lookup.hpp"
#include "actions/server.hpp"
#include "daemon/link.hpp"
#include "protocol/local.hpp"
#include "registry/registry.hpp"
#include "settings/login.hpp"
#include "settings/settings.hpp"
#include "status/condition.hpp"
#include "update/policy.hpp"
#include "update/update_now.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"
#include "window/snapshot.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace window {
namespace {

constexpr std::string_view k_null = "null";

Answer answer_of(const util::Result<void>& result) {
  if (!result) {
    return util::fail(result.error());
  }
  return std::string(k_null);
}

// A text answer, written as a JSON string. It is there to be shown, and may quote paths and daemons'
// texts: their controls are made visible.
Answer answer_of(const util::Result<std::string>& result) {
  if (!result) {
    return util::fail(result.error());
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

// The request `act` sends for `what`: the operation of the same name.
std::optional<protocol::Request> act_request(std::string_view what) {
  if (what == "sync_now") {
    return protocol::request::SyncNow{};
  }
  if (what == "pause") {
    return protocol::request::Pause{};
  }
  if (what == "resume") {
    return protocol::request::Resume{};
  }
  return std::nullopt;
}

Answer act(const Call& call, const CommandContext& context) {
  const auto request = act_request(call.what);
  if (!request) {
    return util::fail("no such request: " + call.what);
  }
  return answer_of(daemon_link::ask_done(call.root_id, *request, context.act_timeout));
}

// Only a root the window shows as gone leaves the list here: one whose daemon does not answer and
// whose folder no longer holds it. Anything else is more likely a folder on a disk not mounted yet.
Answer forget(const status::Hub& hub, const std::string& root_id) {
  const auto root = actions::find_root(hub, root_id);
  if (!root) {
    return util::fail(root.error());
  }
  if (!status::is_gone(root->entry, root->state)) {
    return util::fail(root->entry.path +
                      " is not shown as gone, so it stays on the list; `velto forget --even-if-present` "
                      "takes off one still there");
  }
  const auto dir = protocol::user_dir();
  if (!dir) {
    return util::fail("no home directory to find the registry in");
  }
  return answer_of(registry::forget(*dir / "roots.json", root->entry));
}

Answer conflict(status::Hub& hub, const Call& call, const platform::ToolPaths& tools) {
  if (const auto root = actions::find_root(hub, call.root_id); !root) {
    return util::fail(root.error());
  }
  const auto action = actions::parse_conflict_action(call.what);
  if (!action) {
    return util::fail(action.error());
  }
  return answer_of(actions::resolve(hub, call.root_id, call.seq, *action, tools));
}

Answer refresh_conflicts(status::Hub& hub, const std::string& root_id) {
  const auto listed = hub.list_conflicts(root_id);
  if (!listed) {
    return util::fail(listed.error());
  }
  return std::string(k_null);
}

Answer deleted(const Call& call) {
  const auto list = actions::list_deleted(call.root_id, call.days);
  if (!list) {
    return util::fail(list.error());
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
    return util::fail("cannot close the window: no window is open");
  }
  const auto closed = context.close_window();
  if (!closed) {
    return util::fail("cannot close the window: " + closed.error());
  }
  return std::string(k_null);
}

} // namespace

Answer run_call(const Call& call, const CommandContext& context) {
  // The commands that look roots up or store in the hub; the window's host always has one.
  const auto on_hub = [&context](const auto& work) -> Answer {
    if (context.hub == nullptr) {
      return util::fail("the hub starts before the window");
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
    return on_hub(
        [&](status::Hub& hub) { return answer_of(actions::open_folder(hub, call.root_id, tools)); });
  case Command::OpenServer:
    return on_hub(
        [&](status::Hub& hub) { return answer_of(actions::open_server(hub, call.root_id, tools)); });
  case Command::ShowChange:
    return on_hub([&](status::Hub& hub) {
      return answer_of(actions::show_change(hub, call.root_id, call.path, tools));
    });
  case Command::CopyChangePath:
    return on_hub([&](status::Hub& hub) {
      return answer_of(actions::copy_change_path(hub, call.root_id, call.path, tools));
    });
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
      return util::fail(call.error());
    }
    Answer answer = run_call(*call, context);
    // Texts from daemons, files and tools may carry invalid UTF-8 and controls; results were written
    // with replacements already, failure texts, which the page only shows, get them here.
    if (!answer) {
      return util::fail(util::visible_controls(util::utf8_lossy(answer.error())));
    }
    return answer;
  } catch (const std::exception& error) {
    return util::fail("the command failed: " + util::utf8_lossy(error.what()));
  }
}

} // namespace window
