#pragma once
// Ending the tray as its menu's Quit does, from whichever thread asks: a signal's, the listener's for
// a later `velto-tray --quit`, or the menu's own.

#include <functional>

namespace app {

// Ends the tray through the quitter the running tray set; asked before there is one, as soon as
// there is.
void quit_tray();

// Called once the event loop runs, with what ends it as Quit does (callable from any thread). A quit
// asked for before is carried out now.
void set_tray_quitter(const std::function<void()>& quitter);

} // namespace app
