#pragma once
// The status item's icon: three grey stones with a round badge in the light's colour, cut out from
// the stones by a transparent gap, and the light's white symbol on the badge.

#include "shell/shell_api.hpp"
#include "status/condition.hpp"

namespace tray {

inline constexpr int k_icon_size = 64;

// The 64 x 64 straight-alpha RGBA drawing for `light`. Shapes are anti-aliased by coverage and
// blended over what is painted before them; transparent pixels are (0, 0, 0, 0).
shell::Image draw_icon(status::Light light);

} // namespace tray
