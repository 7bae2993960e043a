#pragma once
// The one door between the program and the Qt shell library (libvelto-shell.so), which the program
// opens with dlopen only in tray mode. Plain C++ values cross it, never a Qt type, so this header
// includes no Qt header and the program never links Qt.

#include "shell_api/image.hpp"
#include "shell_api/menu_entry.hpp"
#include "util/result.hpp"

#include <functional>
#include <string>
#include <vector>

namespace shell {

// What the program gives the shell. The shell calls every one of these on the main thread.
struct Host {
  // The event loop runs: create the status item and start the program's threads here.
  std::function<void()> ready;
  // A menu item was chosen; `alternate` when Control or Alt was held.
  std::function<void(const std::string& id, bool alternate)> menu_chosen;
  // The status item's menu opened or closed.
  std::function<void()> menu_shown;
  std::function<void()> menu_hidden;
  // The toolkit cannot start (no platform it can open, say): the shell ends the process with status
  // 1 right after this returns, where the toolkit would abort it.
  std::function<void(const std::string& why)> cannot_start;
  // The texts are in a language written from right to left: the menu is laid out that way.
  bool right_to_left = false;
};

// What the shell offers the program. `post` may be called from any thread; everything else only on
// the main thread (in a Host callback or in a task given to `post`). Empty functions until the
// shell's entry point filled them in; once it has returned, `post` drops its tasks and the others
// are empty again.
struct Api {
  // Runs the task on the main thread, after what was posted before it.
  std::function<void(std::function<void()>)> post;
  // Creates the status item with an icon, a tooltip and an empty menu; the menu also opens on a
  // left click.
  std::function<void(const Image& icon, const std::string& tooltip)> create_status_item;
  std::function<void(const Image& icon)> set_icon;
  std::function<void(const std::string& tooltip)> set_tooltip;
  // Replaces the status item's menu; an empty text when it was set, else why not.
  std::function<std::string(const std::vector<MenuEntry>& entries)> set_menu;
  // Whether a tray host (a StatusNotifierWatcher or an XEmbed tray) is there now.
  std::function<bool()> tray_available;
  // Ends the event loop; the entry point returns `status`.
  std::function<void(int status)> quit;

  // Read-backs of what Qt holds and shows now, for tests and for pictures of the tray.
  // The status item's menu as Qt holds it: labels, ids, enabled states, separators and submenus
  // (empty before the status item exists).
  std::function<std::vector<MenuEntry>()> current_menu;
  // The status item's tooltip as Qt holds it (empty before the status item exists).
  std::function<std::string()> tooltip;
  // Writes into an existing folder the icon as "icon.png" and the menu, popped up and grabbed, as
  // "menu.png", plus each submenu of the top level as "menu-{position}.png" (position counted from
  // 0 among the top level's entries); the paths written, or why not.
  std::function<util::Result<std::vector<std::string>>(const std::string& folder)> save_pictures;
};

} // namespace shell

// The shell library's one exported symbol: fills `api`, runs the event loop until quit, and
// returns the exit status. `argv` is kept alive by the caller for the whole run.
extern "C" int velto_shell_run(int argc, char** argv, const shell::Host* host, shell::Api* api);
using VeltoShellRun = int (*)(int, char**, const shell::Host*, shell::Api*);
inline constexpr const char* k_velto_shell_entry = "velto_shell_run";
