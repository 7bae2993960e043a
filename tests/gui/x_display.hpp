#pragma once
// What the X display shows, read with the X tools (xwininfo, xdotool) the way a person's pointer
// and keyboard would meet it.

#include <optional>
#include <string>

namespace gui_test {

struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Runs a shell command; its standard output, or nullopt when it did not exit with 0.
std::optional<std::string> run_tool(const std::string& command);

// Where the window of the program named `program_name` sits inside trayer's panel; nullopt when
// no such window is docked there.
std::optional<WindowPlace> docked_window(const std::string& program_name);

// Moves the pointer to the window's middle and presses a mouse button there.
bool click_middle(const WindowPlace& place, int button);

// Sends keys as xdotool names them ("Down", "Return"), with `held` (e.g. "ctrl") held if not empty.
bool press_keys(const std::string& keys, const std::string& held);

} // namespace gui_test
