#pragma once
// Pictures of what the status item shows, taken from the Qt objects themselves.

#include "util/result.hpp"

#include <QMenu>
#include <QSystemTrayIcon>

#include <string>
#include <vector>

namespace shell {

// Writes "icon.png" (the tray icon at 64 × 64) and "menu.png" (the menu popped up, grabbed and
// hidden again), plus "menu-{position}.png" for each submenu of the top level, into `folder`.
// Popping the menu up makes it report opening and closing as a person's click would.
util::Result<std::vector<std::string>> save_pictures(const QSystemTrayIcon& tray, QMenu& menu,
                                                     const std::string& folder);

} // namespace shell
