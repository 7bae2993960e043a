#pragma once
// Pictures of the icon as PNG files a person can open.

#include "shell_api/image.hpp"

#include <cstdint>
#include <vector>

namespace tray {

// The image as a PNG: 8-bit RGBA, the rows unfiltered and deflated by zlib at its best compression.
std::vector<std::uint8_t> encode_png(const shell::Image& image);

} // namespace tray
