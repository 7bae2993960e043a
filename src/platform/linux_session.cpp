#include "platform/session.hpp"

#include <cstdlib>

namespace platform {

util::Result<void> desktop_session() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return {};
    }
  }
  return util::fail("no display to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

} // namespace platform
