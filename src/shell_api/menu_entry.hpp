#pragma once
// The tray's words for a menu, as the core decides it and the shell draws it.

#include <string>
#include <vector>

namespace shell {

// One entry of a menu as the core decided it; the shell draws it as it stands.
struct MenuEntry {
  enum class Kind { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string label;
  std::string id;
  bool enabled = true;
  std::vector<MenuEntry> children; // a submenu's entries
};

} // namespace shell
