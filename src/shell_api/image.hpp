#pragma once
// The tray's words for a picture (the status item's icon), as the core draws it and the shell shows it.

#include <cstdint>
#include <vector>

namespace shell {

// A straight-alpha RGBA image, rows top to bottom, 4 bytes a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

} // namespace shell
