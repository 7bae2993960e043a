#pragma once
// The drawn RGBA image as an icon Qt can show.

#include "shell_api/image.hpp"

#include <QIcon>

namespace shell {

// The image as a QIcon (straight alpha, through QImage's Format_RGBA8888); a null icon when the
// buffer does not hold exactly width × height pixels.
QIcon icon_from_image(const Image& image);

} // namespace shell
