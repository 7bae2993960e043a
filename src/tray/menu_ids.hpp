#pragma once
// The menu items' ids, made and read in this one place so that the two cannot drift: the entries
// take every id from the functions below, and a chosen item's id is read back by parse_menu_action.
// An id is a kind, a colon and the rest ("pause:{root_id}", "recent:{sequence}:{index}"); an id
// without a colon is a kind alone.

#include "protocol/tab.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tray {

enum class ActionKind {
  // Open the window at `tab`: Settings, Problems, Conflicts or Deleted.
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
  // Disabled lines, the Recent activity submenu itself, "recent:none", a malformed recent id,
  // anything unknown.
  Nothing,
};

struct MenuAction {
  ActionKind kind = ActionKind::Nothing;
  protocol::Tab tab = protocol::Tab::Status;
  std::string root_id;
  std::uint64_t sequence = 0;
  std::size_t index = 0;
  bool operator==(const MenuAction&) const = default;
};

// The item that opens the window at `tab`, one of the four the menu has an item for (Settings,
// Problems, Conflicts, Deleted): the tab's name.
std::string tab_id(protocol::Tab tab);
// "quit".
std::string quit_id();
// The root's actions: "pause:{root_id}", "resume:…", "sync:…", "folder:…", "web:…".
std::string pause_id(std::string_view root_id);
std::string resume_id(std::string_view root_id);
std::string sync_id(std::string_view root_id);
std::string folder_id(std::string_view root_id);
std::string web_id(std::string_view root_id);
// The Recent activity submenu, "recent"; its item `index` in the menu `sequence`,
// "recent:{sequence}:{index}"; its disabled line when it has no item, "recent:none".
std::string recent_menu_id();
std::string recent_id(std::uint64_t sequence, std::size_t index);
std::string recent_none_id();
// The disabled lines: the registry's error "line:registry", the roots waiting for open files
// "line:files", and a root's line "line:{root_id}".
std::string registry_line_id();
std::string files_line_id();
std::string root_line_id(std::string_view root_id);

// The action for a menu item id. A recent id needs two decimal numbers without signs or spaces,
// each fitting its type; anything else is Nothing.
MenuAction parse_menu_action(std::string_view id);

} // namespace tray
