#include "tray/refresher.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <algorithm>
#include <utility>

namespace tray {

bool should_send(const std::optional<MenuModel>& last_sent, const MenuModel& model, bool menu_open) {
  return !menu_open && (!last_sent.has_value() || *last_sent != model);
}

Refresher::Refresher(RefresherDeps deps, MenuState& state, std::chrono::milliseconds limit)
    : m_deps(std::move(deps)), m_state(state), m_limit(limit) {}

void Refresher::run_once() {
  std::chrono::milliseconds limit = m_limit;
  const protocol::Time before = m_deps.clock();
  const auto wake_by = [&](protocol::Time moment) {
    const protocol::Time left = moment > before ? moment - before : 0;
    // A day bounds it before it is turned into milliseconds: a daemon may send any start time.
    const std::chrono::seconds until(std::min<protocol::Time>(left, 86400));
    limit = std::min(limit, std::chrono::duration_cast<std::chrono::milliseconds>(until));
  };
  if (m_next_text_change) {
    wake_by(*m_next_text_change);
  }
  // A model held back by a menu that never reported closing goes out once it stops counting as open.
  if (const auto open_until = m_state.open_until(before)) {
    wake_by(*open_until);
  }
  m_generation = m_deps.wait_for_change(m_generation, limit);
  // The main thread got a model while a menu was open and left the menu as it was: compare with
  // nothing, so the next model goes out again once the menu has closed.
  if (m_state.take_rebuild_deferred()) {
    m_last_sent.reset();
  }
  check_program();
  const protocol::Time now = m_deps.clock();
  const status::HubCopy hub = m_deps.copy_hub();
  MenuModel model = build_menu_model(hub, now, m_deps.read_available());
  m_next_text_change = next_text_change(hub, now);
  log_open_files(model);
  if (should_send(m_last_sent, model, m_state.is_open(now))) {
    m_last_sent = model;
    m_deps.send(std::move(model));
  }
}

void Refresher::run(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    run_once();
  }
}

void Refresher::check_program() {
  // After a failed restart the notice says what to do; asking again would only repeat it.
  if (m_restart_failed || !m_deps.program_replaced()) {
    return;
  }
  m_deps.log("this tray's program has been replaced, by an update or by hand: starting the new one");
  const std::string reason = m_deps.restart();
  m_restart_failed = true;
  m_deps.log(reason);
  // TRANSLATORS: {reason} says why the new version could not be started.
  m_deps.post_notice(
      i18n::fill(i18n::tr("A new version of the tray is installed, and {reason}: quit and start it again"),
                 {{"reason", reason}}));
}

void Refresher::log_open_files(const MenuModel& model) {
  const bool out_of_files = model.out_of_files > 0;
  if (out_of_files == m_out_of_files) {
    return;
  }
  m_out_of_files = out_of_files;
  m_deps.log(out_of_files ? "roots wait for a connection to their daemon: " + model.out_of_files_reason +
                                "; they are tried again until files are free"
                          : "no root waits for open files any more");
}

} // namespace tray
