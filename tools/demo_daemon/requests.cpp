#include "demo_daemon/requests.hpp"
#include "demo_daemon/wall_clock.hpp"

#include "demo_daemon/conflicts.hpp"
#include "demo_daemon/updates.hpp"

#include <ctime>

namespace demo {
namespace {

using namespace protocol;

Reply error(std::string text) {
  return reply::Error{std::move(text)};
}

Reply sync_now(Daemon& daemon) {
  switch (daemon.state.hold()) {
  case Hold::PausedByPerson:
    return error("this root is paused; resume it to sync");
  case Hold::PausedItself:
    return error("this root paused itself and waits for a person");
  case Hold::ServerDown:
    return error("the server cannot be reached, so nothing can sync now");
  case Hold::Waiting:
  case Hold::None:
    break;
  }
  daemon.state.sync_now();
  return reply::Done{};
}

Reply conflicts(Daemon& daemon) {
  const Tree tree = scan_tree(daemon.root);
  auto open = list_conflicts(daemon.root, tree,
                             [&](const std::string& copy) { return daemon.store.conflict_seq(copy); });
  if (auto committed = daemon.store.commit(); !committed) {
    return error(committed.error());
  }
  daemon.state.set_head(daemon.store.head());
  return reply::Conflicts{std::move(open)};
}

Reply undelete(Daemon& daemon, const request::Undelete& asked) {
  auto restored = daemon.store.undelete(daemon.root, asked.ids,
                                        [&](const std::string& path) { daemon.state.expect_down(path); });
  daemon.state.set_head(daemon.store.head());
  if (!restored) {
    return error(restored.error());
  }
  return std::move(*restored);
}

Reply update_now(Daemon& daemon) {
  auto installed = record_install(daemon.user_dir, daemon.version, wall_now());
  if (!installed) {
    return error(installed.error());
  }
  daemon.state.set_update(std::move(*installed));
  return reply::Done{};
}

} // namespace

Reply answer(const Request& request, Daemon& daemon) {
  return std::visit(
      [&](const auto& asked) -> Reply {
        using Kind = std::decay_t<decltype(asked)>;
        if constexpr (std::is_same_v<Kind, request::Status> || std::is_same_v<Kind, request::Subscribe>) {
          return reply::Status{daemon.state.status()};
        } else if constexpr (std::is_same_v<Kind, request::SyncNow>) {
          return sync_now(daemon);
        } else if constexpr (std::is_same_v<Kind, request::Pause>) {
          daemon.state.pause(wall_now());
          return reply::Done{};
        } else if constexpr (std::is_same_v<Kind, request::Resume>) {
          daemon.state.resume();
          return reply::Done{};
        } else if constexpr (std::is_same_v<Kind, request::Conflicts>) {
          return conflicts(daemon);
        } else if constexpr (std::is_same_v<Kind, request::UpdateNow>) {
          return update_now(daemon);
        } else if constexpr (std::is_same_v<Kind, request::Deleted>) {
          return reply::Deleted{daemon.store.head(),
                                daemon.store.deleted(daemon.root, asked.days, wall_now())};
        } else if constexpr (std::is_same_v<Kind, request::Undelete>) {
          return undelete(daemon, asked);
        } else {
          static_assert(std::is_same_v<Kind, request::SignInLink>);
          return reply::SignInLink{sign_in_link(daemon.server)};
        }
      },
      request);
}

} // namespace demo
