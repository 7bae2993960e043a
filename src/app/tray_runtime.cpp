#include "app/tray_runtime.hpp"

#include "app/log.hpp"
#include "app/notifier.hpp"
#include "app/program_identity.hpp"
#include "app/program_watch.hpp"
#include "app/shell_loader.hpp"
#include "app/tray_quit.hpp"
#include "app/update_watch.hpp"
#include "app/window_control.hpp"
#include "i18n/fill.hpp"
#include "i18n/language.hpp"
#include "i18n/translate.hpp"
#include "platform/end_signals.hpp"
#include "platform/session.hpp"
#include "status/time_words.hpp"
#include "tray/icon.hpp"
#include "update/update_state.hpp"

#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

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
    return servers.failure();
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

TrayRuntimeDeps default_tray_runtime_deps(status::Hub& hub) {
  TrayRuntimeDeps deps;
  deps.log = [](const std::string& message) { log(message); };
  deps.open_window = [&hub](std::optional<protocol::Tab> tab) { open_window(hub, tab); };
  deps.post_notice = [&hub](const std::string& text) { post_notice(hub, text); };
  deps.program_replaced = [] { return program_replaced(); };
  deps.restart = [] { return restart(); };
  deps.watch_program = [](std::function<void()> replaced) {
    // Lives as long as the process, as the refresher does.
    static_cast<void>(new ProgramWatch(program_identity(), std::move(replaced)));
  };
  deps.read_available = available_update;
  deps.close_window = [] { static_cast<void>(close_window()); };
  deps.set_quitter = set_tray_quitter;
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

shell::Host TrayRuntime::host(std::optional<protocol::Tab> tab) {
  shell::Host host;
  host.ready = [this, tab] { ready(tab); };
  host.menu_chosen = [this](const std::string& id, bool alternate) { menu_chosen(id, alternate); };
  host.menu_shown = [this] { menu_shown(); };
  host.menu_hidden = [this] { menu_hidden(); };
  host.right_to_left = i18n::right_to_left(i18n::language());
  host.cannot_start = [this](const std::string& why) { m_deps.log("cannot start the tray: " + why); };
  return host;
}

void TrayRuntime::ready(std::optional<protocol::Tab> tab) {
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
  m_refresher_thread = std::jthread([this](const std::stop_token& stop) { m_refresher->run(stop); });
  // The refresher sleeps on the hub: a replaced program file wakes it through there.
  if (m_deps.watch_program) {
    m_deps.watch_program([this] { m_hub.wake_readers(); });
  }

  if (tab) {
    m_deps.open_window(tab);
  }
  if (m_deps.set_quitter) {
    m_deps.set_quitter([this] { m_api.post([this] { quit(); }); });
  }
}

// The window's helper is asked to leave first, so it does not outlive the tray; the socket and the
// lock go as start_tray returns.
void TrayRuntime::quit() {
  if (m_deps.close_window) {
    m_deps.close_window();
  }
  m_api.quit(0);
}

void TrayRuntime::menu_shown() {
  m_state.menu_shown(status::unix_now());
}

void TrayRuntime::menu_hidden() {
  m_state.menu_hidden();
  // A model that waited for the menu to close goes out now.
  m_hub.wake_readers();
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
    quit();
    return;
  case ActionKind::Pause:
    choose(actions::OrderDaemon{action.root_id, actions::DaemonOrder::Pause});
    return;
  case ActionKind::Resume:
    choose(actions::OrderDaemon{action.root_id, actions::DaemonOrder::Resume});
    return;
  case ActionKind::Sync:
    choose(actions::OrderDaemon{action.root_id, actions::DaemonOrder::SyncNow});
    return;
  case ActionKind::Folder:
    choose(actions::OpenRootFolder{action.root_id});
    return;
  case ActionKind::Web:
    choose(actions::OpenRootServer{action.root_id});
    return;
  case ActionKind::Recent: {
    auto item = m_state.find(action.sequence, action.index);
    if (!item) {
      return;
    }
    if (m_state.alternate()) {
      choose(actions::CopyItemPath{item->full_path});
    } else {
      choose(actions::ShowItem{item->root_path, item->full_path});
    }
    return;
  }
  case ActionKind::Nothing:
    return;
  }
}

// Every choice runs on a thread of its own, never in the event handler: a daemon may be slow to
// answer, and xdg-open waits for the program it starts on some desktops. A failure is posted as a
// notice, and the window opens at the tab that shows what it concerns (none for a failed copy).
void TrayRuntime::choose(actions::Choice choice) {
  in_background([this, choice = std::move(choice)] {
    const auto done = actions::carry_out(choice, {&m_hub, m_deps.tools, m_deps.ask_timeout});
    if (done) {
      return;
    }
    if (std::holds_alternative<actions::OrderDaemon>(choice)) {
      // TRANSLATORS: "that" is a pause, resume or sync chosen in the menu; {reason} is the daemon's answer.
      report(i18n::fill(i18n::tr("The daemon did not take that: {reason}"), {{"reason", done.error()}}),
             protocol::Tab::Status);
    } else if (std::holds_alternative<actions::ShowItem>(choice)) {
      report(done.error(), protocol::Tab::Recent);
    } else if (std::holds_alternative<actions::CopyItemPath>(choice)) {
      report(done.error(), std::nullopt);
    } else {
      report(done.error(), protocol::Tab::Status);
    }
  });
}

void TrayRuntime::in_background(std::function<void()> work) {
  std::thread(std::move(work)).detach();
}

void TrayRuntime::report(const std::string& text, std::optional<protocol::Tab> tab) {
  m_deps.post_notice(text);
  if (tab) {
    m_deps.open_window(tab);
  }
}

util::Result<int> run_tray_shell(std::optional<protocol::Tab> tab, status::Hub& hub) {
  if (auto chosen = choose_toolkit_platform(); !chosen) {
    return chosen.failure();
  }
  auto run_shell = load_shell();
  if (!run_shell) {
    return run_shell.failure();
  }
  // Both live for the rest of the process: the refresher and action threads use them until it ends,
  // and quitting should not wait for a refresher's pass.
  auto* api = new shell::Api();
  auto* runtime = new TrayRuntime(*api, hub, default_tray_runtime_deps(hub));
  // At logout the session manager ends the tray with SIGTERM: it leaves as Quit leaves, its socket and
  // lock removed and its window closed, and says so in its log.
  auto watched = platform::watch_end_signals([](const std::string& signal) {
    log("received " + signal + ": quitting");
    quit_tray();
  });
  if (!watched) {
    log("SIGTERM, SIGINT and SIGHUP end the tray at once: " + watched.error());
  }
  const shell::Host host = runtime->host(tab);
  start_notifier(hub);
  // The refresher and the notifier read the updater's files on each wake of the hub; this wakes
  // them when the files change. It lives as long as the process.
  static_cast<void>(watch_update_files([&hub] { hub.wake_readers(); }).release());
  static char program_name[] = "velto-tray";
  static char* argv[] = {program_name, nullptr};
  return (*run_shell)(1, argv, &host, api);
}

} // namespace app
