#include "actions/server.hpp"

#include "actions/root_lookup.hpp"
#include "actions/run_tool.hpp"
#include "daemon_link/link.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <string>

namespace actions {

util::Result<void> open_server(const status::RootView& root, status::Hub& hub,
                               const platform::ToolPaths& tools, std::chrono::milliseconds timeout) {
  std::string fallback = root.entry.server;
  if (fallback.empty()) {
    if (const auto* answered = status::answered_status(root.state); answered != nullptr) {
      fallback = answered->server;
    }
  }
  if (fallback.empty()) {
    return util::fail(i18n::tr("this root names no server"));
  }

  const auto link = daemon_link::ask_for<protocol::reply::SignInLink>(
      root.entry.root_id, protocol::request::SignInLink{}, timeout);
  if (link) {
    return open_web_address(link->url, tools);
  }
  // TRANSLATORS: {reason} says why the daemon gave no sign-in link.
  hub.set_notice(i18n::fill(i18n::tr("The server's page opened without signing in, so it asks for a token: "
                                     "{reason}"),
                            {{"reason", link.error().text}}));
  return open_web_address(fallback, tools);
}

util::Result<void> open_server(status::Hub& hub, std::string_view root_id, const platform::ToolPaths& tools,
                               std::chrono::milliseconds timeout) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return root.failure();
  }
  return open_server(*root, hub, tools, timeout);
}

util::Result<void> open_web_address(std::string_view address, const platform::ToolPaths& tools) {
  if (!address.starts_with("https://") && !address.starts_with("http://")) {
    return util::fail(i18n::fill(i18n::tr("not a web address: {address}"), {{"address", address}}));
  }
  return run_tool(platform::open_address_call(tools, address));
}

} // namespace actions
