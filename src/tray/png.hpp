#pragma once
// Pictures of the icon as PNG files a person can open.

#include "shell_api/image.hpp"

#include <cstdint>
#include <vector>

namespace tray {

// The image as a PNG: 8-bit RGBA, the pixels in zlib stored (uncompressed) blocks.
std::vector<std::uint8_t> encode_png(const shell::Image& image);

} // namespace tray
