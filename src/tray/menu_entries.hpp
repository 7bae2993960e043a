#pragma once
// The status item's menu as entries the shell draws as they stand: every label (already cleaned),
// id and enabled state is decided here.

#include "shell_api/menu_entry.hpp"
#include "tray/menu_model.hpp"

#include <cstdint>
#include <vector>

namespace tray {

// The menu for `model`: settings and the available update; recent activity, problems, conflicts
// and recently deleted; the roots' actions; the registry error, the line for roots the tray has no
// open files for, and the roots' lines; with a separator between non-empty groups, then a separator
// and "Quit Velto". Every id is one that menu_ids.hpp makes; the recent items' ids carry `sequence`.
std::vector<shell::MenuEntry> menu_entries(const MenuModel& model, std::uint64_t sequence);

} // namespace tray
