#pragma once
// The refresher: a thread that wakes on every change of the hub and when a text it shows changes by
// time alone (at most the limit apart), restarts the tray when its program file was replaced,
// builds the menu model and hands it to the main thread when it changed and no menu is open. It also
// logs when roots start and stop waiting for open files. Everything it touches comes in as
// functions, so it runs against fakes in tests.

#include "protocol/messages.hpp"
#include "status/hub.hpp"
#include "tray/menu_model.hpp"
#include "tray/menu_state.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace tray {

// The longest the refresher sleeps without a change of the hub, where nothing else wakes it.
inline constexpr std::chrono::milliseconds k_refresh_limit{2000};
// The same in the tray, where the hub is woken when the program file is replaced, the updater's
// files change or the menu closes. A safety pass only: a wait measured while the machine was
// suspended, or before the clock was set, may end later than the text it waited for.
inline constexpr std::chrono::milliseconds k_idle_refresh_limit{300000};

// Whether a new model goes to the main thread: it differs from the last one sent, or none was sent,
// and no menu is open.
bool should_send(const std::optional<MenuModel>& last_sent, const MenuModel& model, bool menu_open);

// What the refresher uses; the lead's wiring fills these with the hub, the updater's state, the
// start-up's program checks, the log, the window's notice and the shell.
struct RefresherDeps {
  // Returns the hub's generation once it differs from `seen`, or when `limit` has passed.
  std::function<std::uint64_t(std::uint64_t seen, std::chrono::milliseconds limit)> wait_for_change;
  std::function<status::HubCopy()> copy_hub;
  // The version the updater has available; none when there is none or its state cannot be read.
  std::function<std::optional<std::string>()> read_available;
  // Whether this program's file was replaced since the process started.
  std::function<bool()> program_replaced;
  // Starts the new program and ends this process; returns only when that failed, with why.
  std::function<std::string()> restart;
  std::function<void(const std::string& message)> log;
  std::function<void(const std::string& text)> post_notice;
  // Hands the model to the main thread (which applies it with a ModelApplier).
  std::function<void(MenuModel model)> send;
  // Unix seconds now.
  std::function<protocol::Time()> clock;
};

class Refresher {
public:
  // `state` is shared with the main thread and outlives this.
  Refresher(RefresherDeps deps, MenuState& state, std::chrono::milliseconds limit = k_refresh_limit);

  // One wake: waits for a change (at most the limit, and no later than the next instant a text of
  // the last model changes by time alone), takes the deferred-rebuild flag, checks for a
  // replaced program, builds the model and sends it if it should.
  void run_once();

  // Runs passes until `stop` is requested (seen after the current wait ends).
  void run(const std::stop_token& stop);

private:
  void check_program();
  void log_open_files(const MenuModel& model);

  RefresherDeps m_deps;
  MenuState& m_state;
  const std::chrono::milliseconds m_limit;
  std::uint64_t m_generation = 0;
  // When a text of the last model built reads differently by time alone.
  std::optional<protocol::Time> m_next_text_change;
  std::optional<MenuModel> m_last_sent;
  bool m_restart_failed = false;
  // Some root waits for open files: logged once when that begins and once when it ends, however
  // often the roots retry meanwhile.
  bool m_out_of_files = false;
};

} // namespace tray
