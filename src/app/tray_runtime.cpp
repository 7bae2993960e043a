#include "app/tray_runtime.hpp"

#include "actions/copy_path.hpp"
#include "actions/folder_actions.hpp"
#include "actions/server.hpp"
#include "app/log.hpp"
#include "app/program_identity.hpp"
#include "app/shell_loader.hpp"
#include "app/window_requests.hpp"
#include "daemon/link.hpp"
#include "platform/session.hpp"
#include "status/time_words.hpp"
#include "tray/icon.hpp"
#include "update/update_state.hpp"

#include <cstdlib>
#include <string>
#include <utility>

namespace app {
namespace {

constexpr const char* k_no_tray_host = "no system tray is available yet; the icon appears when one starts";

std::optional<std::string> available_update() {
  const auto state = update::read_update_state();
  if (!state || !*state) {
    return std::nullopt;
  }
  return (*state)->available;
}

// Points Qt at the display servers that answer, in the order to try them, so that it neither
// tries one that is not there nor aborts the process when none is: that is found out here, as a
// failure. A platform the person named in QT_QPA_PLATFORM is theirs to choose and is kept.
util::Result<void> choose_toolkit_platform() {
  if (const char* named = std::getenv("QT_QPA_PLATFORM"); named != nullptr && *named != '\0') {
    return {};
  }
  auto servers = platform::desktop_session();
  if (!servers) {
    return util::Failure{servers.error()};
  }
  std::string plugins;
  for (const platform::DisplayServer server : *servers) {
    plugins += plugins.empty() ? "" : ";";
    plugins += server == platform::DisplayServer::Wayland ? "wayland" : "xcb";
  }
  // The window's helper inherits it and opens on the same server.
  ::setenv("QT_QPA_PLATFORM", plugins.c_str(), 1);
  return {};
}

} // namespace

TrayRuntimeDeps default_tray_runtime_deps() {
  TrayRuntimeDeps deps;
  deps.log = [](const std::string& message) { log(message); };
  deps.open_window = [](const std::optional<std::string>& tab) { open_window(tab); };
  deps.post_notice = [](const std::string& text) { post_notice(text); };
  deps.program_replaced = [] { return program_replaced(); };
  deps.restart = [] { return restart(); };
  deps.read_available = available_update;
  return deps;
}

TrayRuntime::TrayRuntime(shell::Api& api, status::Hub& hub, TrayRuntimeDeps deps)
    : m_api(api), m_hub(hub), m_deps(std::move(deps)) {}

TrayRuntime::~TrayRuntime() {
  if (m_refresher_thread.joinable()) {
    m_refresher_thread.request_stop();
    m_refresher_thread.join();
  }
}

shell::Host TrayRuntime::host(std::optional<std::string> tab) {
  shell::Host host;
  host.ready = [this, tab = std::move(tab)] { ready(tab); };
  host.menu_chosen = [this](const std::string& id, bool alternate) { menu_chosen(id, alternate); };
  host.menu_shown = [this] { menu_shown(); };
  host.menu_hidden = [this] { menu_hidden(); };
  host.cannot_start = [this](const std::string& why) { m_deps.log("cannot start the tray: " + why); };
  return host;
}

void TrayRuntime::ready(const std::optional<std::string>& tab) {
  m_api.create_status_item(tray::draw_icon(status::Light::NotRunning), "Velto");
  // Without a tray host the item waits, unseen, and docks when one starts.
  if (!m_api.tray_available()) {
    m_deps.log(k_no_tray_host);
  }
  tray::StatusItemSinks sinks;
  sinks.set_icon = [this](const shell::Image& icon) { m_api.set_icon(icon); };
  sinks.set_tooltip = [this](const std::string& tooltip) { m_api.set_tooltip(tooltip); };
  sinks.set_menu = [this](const std::vector<shell::MenuEntry>& entries) { return m_api.set_menu(entries); };
  sinks.log = m_deps.log;
  m_applier = std::make_unique<tray::ModelApplier>(std::move(sinks), m_state);

  tray::RefresherDeps refresher;
  refresher.wait_for_change = [this](std::uint64_t seen, std::chrono::milliseconds limit) {
    return m_hub.wait_for_change(seen, limit);
  };
  refresher.copy_hub = [this] { return m_hub.copy(); };
  refresher.read_available = m_deps.read_available;
  refresher.program_replaced = m_deps.program_replaced;
  refresher.restart = m_deps.restart;
  refresher.log = m_deps.log;
  refresher.post_notice = m_deps.post_notice;
  // Only the main thread touches the status item: the model travels there.
  refresher.send = [this](tray::MenuModel model) {
    m_api.post([this, model = std::move(model)] { m_applier->apply(model, status::unix_now()); });
  };
  refresher.clock = status::unix_now;
  m_refresher = std::make_unique<tray::Refresher>(std::move(refresher), m_state, m_deps.refresh_limit);
  m_refresher_thread = std::jthread([this](std::stop_token stop) { m_refresher->run(stop); });

  if (tab) {
    m_deps.open_window(tab);
  }
}

void TrayRuntime::menu_shown() {
  m_state.menu_shown(status::unix_now());
}

void TrayRuntime::menu_hidden() {
  m_state.menu_hidden();
}

void TrayRuntime::menu_chosen(const std::string& id, bool alternate) {
  m_state.set_alternate(alternate);
  carry_out(tray::parse_menu_action(id));
}

void TrayRuntime::carry_out(const tray::MenuAction& action) {
  using tray::ActionKind;
  switch (action.kind) {
  case ActionKind::OpenTab:
    m_deps.open_window(action.tab);
    return;
  case ActionKind::Quit:
    m_api.quit(0);
    return;
  case ActionKind::Pause:
    ask_daemon(action.root_id, protocol::request::Pause{});
    return;
  case ActionKind::Resume:
    ask_daemon(action.root_id, protocol::request::Resume{});
    return;
  case ActionKind::Sync:
    ask_daemon(action.root_id, protocol::request::SyncNow{});
    return;
  case ActionKind::Folder:
    // xdg-open may wait for the program it starts on some desktops, so this one runs on a thread
    // of its own like the others instead of in the event handler.
    in_background([this, root_id = action.root_id] {
      if (auto opened = actions::open_folder(m_hub, root_id, m_deps.tools); !opened) {
        report(opened.error(), "status");
      }
    });
    return;
  case ActionKind::Web:
    in_background([this, root_id = action.root_id] {
      if (auto opened = actions::open_server(m_hub, root_id, m_deps.tools); !opened) {
        report(opened.error(), "status");
      }
    });
    return;
  case ActionKind::Recent: {
    auto item = m_state.find(action.sequence, action.index);
    if (!item) {
      return;
    }
    const bool copy = m_state.alternate();
    in_background([this, item = std::move(*item), copy] {
      if (copy) {
        if (auto copied = actions::copy_full_path(item.full_path, m_deps.tools); !copied) {
          report(copied.error(), std::nullopt);
        }
      } else if (auto shown = actions::show_item(item.root_path, item.full_path, m_deps.tools); !shown) {
        report(shown.error(), "recent");
      }
    });
    return;
  }
  case ActionKind::Nothing:
    return;
  }
}

void TrayRuntime::ask_daemon(const std::string& root_id, protocol::Request request) {
  in_background([this, root_id, request = std::move(request)] {
    if (auto done = daemon_link::ask_done(root_id, request, m_deps.ask_timeout); !done) {
      report("The daemon did not take that: " + done.error(), "status");
    }
  });
}

void TrayRuntime::in_background(std::function<void()> work) {
  std::thread(std::move(work)).detach();
}

void TrayRuntime::report(const std::string& text, const std::optional<std::string>& tab) {
  m_deps.post_notice(text);
  if (tab) {
    m_deps.open_window(tab);
  }
}

util::Result<int> run_tray_shell(const std::optional<std::string>& tab) {
  if (auto chosen = choose_toolkit_platform(); !chosen) {
    return util::Failure{chosen.error()};
  }
  auto run_shell = load_shell();
  if (!run_shell) {
    return util::Failure{run_shell.error()};
  }
  // Both live for the rest of the process: the refresher and action threads use them until it ends,
  // and quitting should not wait for a refresher's pass.
  auto* api = new shell::Api();
  auto* runtime = new TrayRuntime(*api, status::hub(), default_tray_runtime_deps());
  const shell::Host host = runtime->host(tab);
  static char program_name[] = "velto-tray";
  static char* argv[] = {program_name, nullptr};
  return (*run_shell)(1, argv, &host, api);
}

} // namespace app
