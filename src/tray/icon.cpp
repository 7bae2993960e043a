#include "tray/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tray {
namespace {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

constexpr Colour k_stone{0x8A, 0x93, 0x99};
constexpr Colour k_white{0xFF, 0xFF, 0xFF};

struct Ellipse {
  double cx;
  double cy;
  double rx;
  double ry;
};

struct Rect {
  double x0;
  double y0;
  double w;
  double h;
};

constexpr std::array<Ellipse, 3> k_stones = {Ellipse{28, 51, 24, 9.5}, Ellipse{29, 33.5, 17, 8},
                                             Ellipse{27.5, 17.5, 10.5, 7}};
constexpr double k_badge_x = 50;
constexpr double k_badge_y = 47;
constexpr double k_badge_radius = 13;
constexpr double k_gap_radius = 16;

double clamp01(double value) {
  return std::clamp(value, 0.0, 1.0);
}

double ellipse_coverage(const Ellipse& e, double px, double py) {
  const double dx = (px - e.cx) / e.rx;
  const double dy = (py - e.cy) / e.ry;
  return clamp01(0.5 - (std::sqrt(dx * dx + dy * dy) - 1) * std::min(e.rx, e.ry));
}

// The length of [a0, a1] inside [b0, b1].
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

double rect_coverage(const Rect& r, double x, double y) {
  return overlap(x, x + 1, r.x0, r.x0 + r.w) * overlap(y, y + 1, r.y0, r.y0 + r.h);
}

std::uint8_t to_channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Shapes are given in the 64-pixel design's units and scaled to the canvas as they are painted.
// At 64 pixels the scale is exactly 1, so that drawing stays the one the tray has always shown.
class Canvas {
public:
  explicit Canvas(int size)
      : m_size(size), m_scale(size / static_cast<double>(k_icon_size)),
        m_rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0) {}

  // Paints `colour` over every pixel with the coverage `coverage(x, y)` gives for the pixel at
  // column x and row y.
  template <typename Coverage> void paint(Colour colour, Coverage coverage) {
    for (int y = 0; y < m_size; ++y) {
      for (int x = 0; x < m_size; ++x) {
        blend(pixel(x, y), colour, coverage(x, y));
      }
    }
  }

  void paint(Colour colour, const Ellipse& design) {
    const Ellipse e{design.cx * m_scale, design.cy * m_scale, design.rx * m_scale, design.ry * m_scale};
    paint(colour, [&](int x, int y) { return ellipse_coverage(e, x + 0.5, y + 0.5); });
  }

  void paint(Colour colour, const Rect& design) {
    const Rect r{design.x0 * m_scale, design.y0 * m_scale, design.w * m_scale, design.h * m_scale};
    paint(colour, [&](int x, int y) { return rect_coverage(r, x, y); });
  }

  // Clears a ring around the badge, and everything inside it; its edge is anti-aliased over one pixel.
  void cut_gap() {
    const double gap_radius = k_gap_radius * m_scale;
    for (int y = 0; y < m_size; ++y) {
      for (int x = 0; x < m_size; ++x) {
        const double d = std::hypot(x + 0.5 - k_badge_x * m_scale, y + 0.5 - k_badge_y * m_scale);
        std::uint8_t* p = pixel(x, y);
        p[3] = static_cast<std::uint8_t>(p[3] * (1 - clamp01(gap_radius - d)));
      }
    }
  }

  shell::Image image() && { return shell::Image{m_size, m_size, std::move(m_rgba)}; }

private:
  std::uint8_t* pixel(int x, int y) {
    return &m_rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size) +
                    static_cast<std::size_t>(x)) *
                   4];
  }

  // Straight-alpha "over": the colours are weighted by their alphas and divided by the result's.
  static void blend(std::uint8_t* p, Colour colour, double c) {
    const double old_alpha = p[3] / 255.0;
    const double alpha = old_alpha * (1 - c) + c;
    const std::array<std::uint8_t, 3> source = {colour.r, colour.g, colour.b};
    for (std::size_t i = 0; i < 3; ++i) {
      p[i] = alpha == 0 ? 0 : to_channel((p[i] * old_alpha * (1 - c) + source[i] * c) / alpha);
    }
    p[3] = to_channel(alpha * 255);
  }

  int m_size;
  double m_scale;
  std::vector<std::uint8_t> m_rgba;
};

Colour badge_colour(status::Light light) {
  switch (light) {
  case status::Light::Synced:
    return {0x2E, 0x9D, 0x4F};
  case status::Light::Syncing:
    return {0x2F, 0x7F, 0xD8};
  case status::Light::Waiting:
    return {0xE0, 0xA0, 0x20};
  case status::Light::Paused:
    return {0x8E, 0x8E, 0x8E};
  case status::Light::Error:
    return {0xD6, 0x45, 0x41};
  case status::Light::NotRunning:
    break;
  }
  return {0x5C, 0x5C, 0x5C};
}

void paint_symbol(Canvas& canvas, status::Light light) {
  switch (light) {
  case status::Light::Synced:
  case status::Light::Waiting:
    return;
  case status::Light::Syncing:
    canvas.paint(k_white, Ellipse{k_badge_x, k_badge_y, 4.5, 4.5});
    return;
  case status::Light::Paused:
    canvas.paint(k_white, Rect{44, 40.5, 4, 13});
    canvas.paint(k_white, Rect{52, 40.5, 4, 13});
    return;
  case status::Light::Error:
    canvas.paint(k_white, Rect{48, 39, 4, 10});
    canvas.paint(k_white, Rect{48, 51, 4, 4});
    return;
  case status::Light::NotRunning:
    canvas.paint(k_white, Rect{43, 45, 14, 4});
    return;
  }
}

} // namespace

shell::Image draw_icon(status::Light light, int size) {
  Canvas canvas(std::max(size, 1));
  for (const Ellipse& stone : k_stones) {
    canvas.paint(k_stone, stone);
  }
  canvas.cut_gap();
  canvas.paint(badge_colour(light), Ellipse{k_badge_x, k_badge_y, k_badge_radius, k_badge_radius});
  paint_symbol(canvas, light);
  return std::move(canvas).image();
}

} // namespace tray
