#include "tray/apply_model.hpp"

#include "tray/icon.hpp"
#include "tray/menu_entries.hpp"

namespace tray {

ModelApplier::ModelApplier(StatusItemSinks sinks, MenuState& state)
    : m_sinks(std::move(sinks)), m_state(state) {}

void ModelApplier::apply(const MenuModel& model, protocol::Time now) {
  if (m_light != model.light) {
    m_sinks.set_icon(draw_icon(model.light));
    m_light = model.light;
  }
  m_sinks.set_tooltip(model.tooltip);
  if (m_state.is_open(now)) {
    m_state.defer_rebuild();
    return;
  }
  const std::uint64_t sequence = m_state.next_sequence();
  const std::string failure = m_sinks.set_menu(menu_entries(model, sequence));
  if (!failure.empty()) {
    m_sinks.log("cannot set the menu: " + failure);
    return;
  }
  // Remembered only once the menu shows, so a menu that could not be set does not push out the
  // items of the one still showing.
  m_state.remember(sequence, model.recent);
}

} // namespace tray
