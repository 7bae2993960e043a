#include "actions/choice.hpp"

#include "actions/copy_path.hpp"
#include "actions/folder_actions.hpp"
#include "actions/server.hpp"

namespace actions {
namespace {

using Told = util::Result<std::optional<std::string>>;

Told nothing_to_tell(const util::Result<void>& done) {
  if (!done) {
    return done.failure();
  }
  return std::optional<std::string>();
}

Told telling(util::Result<std::string> told) {
  if (!told) {
    return told.failure();
  }
  return std::optional<std::string>(std::move(*told));
}

protocol::Request request_of(DaemonOrder order) {
  switch (order) {
  case DaemonOrder::Pause:
    return protocol::request::Pause{};
  case DaemonOrder::Resume:
    return protocol::request::Resume{};
  case DaemonOrder::SyncNow:
    break;
  }
  return protocol::request::SyncNow{};
}

} // namespace

Told carry_out(const Choice& choice, const ChoiceContext& context) {
  const platform::ToolPaths& tools = context.tools;
  if (const auto* order = std::get_if<OrderDaemon>(&choice)) {
    return nothing_to_tell(
        daemon_link::ask_done(order->root_id, request_of(order->order), context.ask_timeout));
  }
  if (const auto* item = std::get_if<ShowItem>(&choice)) {
    return nothing_to_tell(show_item(item->root_path, item->full_path, tools));
  }
  if (const auto* item = std::get_if<CopyItemPath>(&choice)) {
    return telling(copy_full_path(item->full_path, tools));
  }
  // The rest name their root by its id.
  if (context.hub == nullptr) {
    return util::fail(k_no_hub);
  }
  status::Hub& hub = *context.hub;
  if (const auto* folder = std::get_if<OpenRootFolder>(&choice)) {
    return nothing_to_tell(open_folder(hub, folder->root_id, tools));
  }
  if (const auto* server = std::get_if<OpenRootServer>(&choice)) {
    return nothing_to_tell(open_server(hub, server->root_id, tools));
  }
  if (const auto* change = std::get_if<ShowChange>(&choice)) {
    return nothing_to_tell(show_change(hub, change->root_id, change->relative, tools));
  }
  const auto& copy = std::get<CopyChangePath>(choice);
  return telling(copy_change_path(hub, copy.root_id, copy.relative, tools));
}

} // namespace actions
