#pragma once
// The status item's icon: three grey stones with a round badge in the light's colour, cut out from
// the stones by a transparent gap, and the light's white symbol on the badge.

#include "shell_api/image.hpp"
#include "status/condition.hpp"

#include <array>
#include <string>

namespace tray {

inline constexpr int k_icon_size = 64;

// The application's own icon (menus, the window, the desktop's launchers) is the drawing for this
// light, at each of these sizes in pixels: the icon-theme sizes desktops look up most.
inline constexpr status::Light k_app_icon_light = status::Light::Synced;
inline constexpr std::array<int, 6> k_app_icon_sizes = {16, 32, 48, 64, 128, 256};

// The `size` x `size` straight-alpha RGBA drawing for `light` (a size below 1 counts as 1): the
// 64-pixel design scaled, every edge anti-aliased by coverage at the size drawn, so small sizes are
// not blurred by resampling. Shapes are blended over what is painted before them; transparent pixels
// are (0, 0, 0, 0).
shell::Image draw_icon(status::Light light, int size = k_icon_size);

// The same drawing for `light` as an SVG document in the 64-unit design's coordinates, from the same
// shapes, for desktops that scale the icon to sizes no picture was drawn at.
std::string draw_icon_svg(status::Light light);

} // namespace tray
