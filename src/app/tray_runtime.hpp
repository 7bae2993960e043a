#pragma once
// The tray's status item at run time: it creates the item when the shell is ready, runs the
// refresher that keeps icon, tooltip and menu current, and carries out each chosen menu item. It
// reaches the shell only through shell::Api and is reached only through shell::Host, so it runs
// against a fake shell in tests.

#include "actions/choice.hpp"
#include "platform/tools.hpp"
#include "protocol/tab.hpp"
#include "shell_api/shell_api.hpp"
#include "status/hub.hpp"
#include "tray/apply_model.hpp"
#include "tray/menu_ids.hpp"
#include "tray/menu_state.hpp"
#include "tray/refresher.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace app {

// What the runtime reaches beyond the shell; the defaults are the program's own.
struct TrayRuntimeDeps {
  std::function<void(const std::string& message)> log;
  std::function<void(std::optional<protocol::Tab> tab)> open_window;
  std::function<void(const std::string& text)> post_notice;
  std::function<bool()> program_replaced;
  std::function<std::string()> restart;
  std::function<std::optional<std::string>()> read_available;
  platform::ToolPaths tools;
  std::chrono::milliseconds refresh_limit = tray::k_idle_refresh_limit;
  // Starts watching the program file for the rest of the process, calling `replaced` once it was
  // replaced; none: the refresher looks only when something else wakes it.
  std::function<void(std::function<void()> replaced)> watch_program;
  std::chrono::milliseconds ask_timeout = std::chrono::seconds(10);
  // Asks an open window to close, as the tray quits; none: nothing to close.
  std::function<void()> close_window;
  // Given, once the event loop runs, what quits the tray from any thread (for the end signals and a
  // later `velto-tray --quit`); none: only the menu quits it.
  std::function<void(std::function<void()> quit)> set_quitter;
};

// The program's own dependencies: the log, the window requests over `hub` (which outlives them), the
// program checks and the updater.
TrayRuntimeDeps default_tray_runtime_deps(status::Hub& hub);

class TrayRuntime {
public:
  // `api` and `hub` outlive this.
  TrayRuntime(shell::Api& api, status::Hub& hub, TrayRuntimeDeps deps);

  // Callbacks for the shell, bound to this runtime; `tab` is opened once the item exists.
  shell::Host host(std::optional<protocol::Tab> tab);

  // The shell's loop runs: create the status item, start the refresher, open the window if asked.
  void ready(std::optional<protocol::Tab> tab);
  void menu_chosen(const std::string& id, bool alternate);
  void menu_shown();
  void menu_hidden();

  tray::MenuState& menu_state() { return m_state; }

  // Ends the refresher, waiting for its current pass (at most the refresh limit). Actions still
  // running on their threads must have ended.
  ~TrayRuntime();
  TrayRuntime(const TrayRuntime&) = delete;
  TrayRuntime& operator=(const TrayRuntime&) = delete;

private:
  void carry_out(const tray::MenuAction& action);
  void quit();
  // A choice that acts on a root or an item, carried out in the background.
  void choose(actions::Choice choice);
  // Runs work that may wait (a daemon, a tool) on a thread of its own.
  static void in_background(std::function<void()> work);
  // A failed action: the notice, then the window at `tab` when there is one.
  void report(const std::string& text, std::optional<protocol::Tab> tab);

  shell::Api& m_api;
  status::Hub& m_hub;
  TrayRuntimeDeps m_deps;
  tray::MenuState m_state;
  std::unique_ptr<tray::ModelApplier> m_applier;
  std::unique_ptr<tray::Refresher> m_refresher;
  // Last, so that it stops before what it uses goes.
  std::jthread m_refresher_thread;
};

// The shell step of start-up (a TrayShell): opens the shell library, runs the tray over `hub` in it
// until it quits and gives the exit status, or why the shell could not be opened.
util::Result<int> run_tray_shell(std::optional<protocol::Tab> tab, status::Hub& hub);

} // namespace app
