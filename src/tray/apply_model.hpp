#pragma once
// The main thread's half of a refresh: a model that arrived redraws the icon when its light
// changed, always sets the tooltip, and rebuilds the menu unless one is open, in which case the
// refresher is asked to send again once it has closed.

#include "shell_api/image.hpp"
#include "shell_api/menu_entry.hpp"
#include "tray/menu_model.hpp"
#include "tray/menu_state.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tray {

// Where an applied model goes; the shell's functions of the same names, and the log.
struct StatusItemSinks {
  std::function<void(const shell::Image& icon)> set_icon;
  std::function<void(const std::string& tooltip)> set_tooltip;
  // An empty text when the menu was set, else why not.
  std::function<std::string(const std::vector<shell::MenuEntry>& entries)> set_menu;
  std::function<void(const std::string& message)> log;
};

class ModelApplier {
public:
  // `state` is shared with the refresher and the menu events and outlives this.
  ModelApplier(StatusItemSinks sinks, MenuState& state);

  // Applies `model` at `now`. A menu that cannot be set is logged as "cannot set the menu: {}" and
  // the old one stays, its recent items still remembered.
  void apply(const MenuModel& model, protocol::Time now);

private:
  StatusItemSinks m_sinks;
  MenuState& m_state;
  std::optional<status::Light> m_light;
};

} // namespace tray
