#pragma once
// The environment the window's helper starts with: how its web engine draws and how its processes
// allocate. Where the user has no graphics processor to draw with (a virtual machine, a remote
// display), drawing through a software OpenGL costs the open window about 70 MiB more, and its first
// drawing about 1.7 times as long, as the engine's own software drawing, which loads no OpenGL.
// A person's own setting of any of these variables wins over the tray's, and one who sets
// QT_QUICK_BACKEND chooses how the whole window draws.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace helper_link {

struct HelperSurroundings {
  // Whether the user may draw with a graphics processor here.
  bool gpu_usable = false;
  // The value of a variable in the tray's own environment, if it is set.
  std::function<std::optional<std::string>(std::string_view name)> variable;
};

// A variable of this process's own environment, if it is set: the tray's HelperSurroundings::variable.
std::optional<std::string> own_variable(std::string_view name);

// The variables to set for the helper, each replacing the tray's own value.
std::vector<std::pair<std::string, std::string>> helper_environment(const HelperSurroundings& surroundings);

} // namespace helper_link
