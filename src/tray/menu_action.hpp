#pragma once
// What a chosen menu item's id asks for. An id is a kind, a colon and the rest ("pause:{root_id}",
// "recent:{sequence}:{index}"); an id without a colon is a kind alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tray {

enum class ActionKind {
  // Open the window at `tab` ("settings", "problems", "conflicts" or "deleted").
  OpenTab,
  Quit,
  // Pause, resume, sync now, open the folder or the server page of the root `root_id`.
  Pause,
  Resume,
  Sync,
  Folder,
  Web,
  // Show or copy the item `index` of the remembered menu `sequence`.
  Recent,
  // Disabled lines, "recent:none", a malformed recent id, anything unknown.
  Nothing,
};

struct MenuAction {
  ActionKind kind = ActionKind::Nothing;
  std::string tab;
  std::string root_id;
  std::uint64_t sequence = 0;
  std::size_t index = 0;
  bool operator==(const MenuAction&) const = default;
};

// The action for a menu item id. A recent id needs two decimal numbers without signs or spaces,
// each fitting its type; anything else is Nothing.
MenuAction parse_menu_action(std::string_view id);

} // namespace tray
