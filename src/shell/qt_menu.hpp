#pragma once
// Menu entries to QMenu/QAction and back.

#include "shell_api/menu_entry.hpp"

#include <QAction>
#include <QMenu>

#include <functional>
#include <vector>

namespace shell {

// Called with the action of an item that was chosen (its id is in the action's data).
using ActionChosen = std::function<void(const QAction& action)>;

// Appends the entries to the menu: labels as given (the core already doubled every "&"), ids in
// QAction::data, enabled states, separators and submenus, which the menu owns.
void fill_menu(QMenu& menu, const std::vector<MenuEntry>& entries, const ActionChosen& chosen);

// Makes the menu hold the entries. A menu of the same shape (the same kinds of entries in the same
// places, submenus alike) is changed in place, label by label, so that a D-Bus menu host sees its
// items change and never a menu that went away; any other menu is emptied (its submenus deleted
// once the event loop gets to them) and filled again.
void update_menu(QMenu& menu, const std::vector<MenuEntry>& entries, const ActionChosen& chosen);

// The menu's entries as Qt holds them now.
std::vector<MenuEntry> read_menu(const QMenu& menu);

} // namespace shell
