#include "tray/icon.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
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

struct Symbol {
  std::array<Rect, 2> bars;
  std::size_t bar_count = 0;
  bool dot = false;
};

// The light's white symbol on the badge: a dot, or one or two bars.
Symbol symbol(status::Light light) {
  switch (light) {
  case status::Light::Synced:
  case status::Light::Waiting:
    return {};
  case status::Light::Syncing:
    return {{}, 0, true};
  case status::Light::Paused:
    return {{Rect{44, 40.5, 4, 13}, Rect{52, 40.5, 4, 13}}, 2, false};
  case status::Light::Error:
    return {{Rect{48, 39, 4, 10}, Rect{48, 51, 4, 4}}, 2, false};
  case status::Light::NotRunning:
    return {{Rect{43, 45, 14, 4}}, 1, false};
  }
  return {};
}

constexpr Ellipse k_symbol_dot{k_badge_x, k_badge_y, 4.5, 4.5};

void paint_symbol(Canvas& canvas, status::Light light) {
  const Symbol s = symbol(light);
  if (s.dot) {
    canvas.paint(k_white, k_symbol_dot);
  }
  for (std::size_t i = 0; i < s.bar_count; ++i) {
    canvas.paint(k_white, s.bars[i]);
  }
}

// Numbers in their shortest exact form, whatever the process's locale.
std::string number(double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

std::string hex(Colour colour) {
  constexpr const char* digits = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
    text += digits[channel >> 4U];
    text += digits[channel & 0xFU];
  }
  return text;
}

std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

// An ellipse, or a circle where its radii agree; with no fill attribute when `fill` is empty, so
// that the shape takes its group's.
std::string svg_ellipse(const Ellipse& e, const std::string& fill) {
  const std::string centre = attribute("cx", number(e.cx)) + attribute("cy", number(e.cy));
  const std::string shape =
      e.rx == e.ry ? "<circle" + centre + attribute("r", number(e.rx))
                   : "<ellipse" + centre + attribute("rx", number(e.rx)) + attribute("ry", number(e.ry));
  return shape + (fill.empty() ? "" : attribute("fill", fill)) + "/>";
}

std::string svg_rect(const Rect& r, const std::string& fill) {
  return "<rect" + attribute("x", number(r.x0)) + attribute("y", number(r.y0)) +
         attribute("width", number(r.w)) + attribute("height", number(r.h)) + attribute("fill", fill) + "/>";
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

std::string draw_icon_svg(status::Light light) {
  const std::string size = number(k_icon_size);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attribute("width", size) + attribute("height", size) +
         attribute("viewBox", "0 0 " + size + " " + size) + ">\n";
  // The gap is a mask over the stones alone, as draw_icon clears it before it paints the badge.
  svg += "  <mask id=\"gap\">\n";
  svg += "    " + svg_rect(Rect{0, 0, k_icon_size, k_icon_size}, "#ffffff") + "\n";
  svg += "    " + svg_ellipse(Ellipse{k_badge_x, k_badge_y, k_gap_radius, k_gap_radius}, "#000000") + "\n";
  svg += "  </mask>\n";
  svg += "  <g" + attribute("fill", hex(k_stone)) + attribute("mask", "url(#gap)") + ">\n";
  for (const Ellipse& stone : k_stones) {
    svg += "    " + svg_ellipse(stone, "") + "\n";
  }
  svg += "  </g>\n";
  const Ellipse badge{k_badge_x, k_badge_y, k_badge_radius, k_badge_radius};
  svg += "  " + svg_ellipse(badge, hex(badge_colour(light))) + "\n";
  const Symbol s = symbol(light);
  if (s.dot) {
    svg += "  " + svg_ellipse(k_symbol_dot, hex(k_white)) + "\n";
  }
  for (std::size_t i = 0; i < s.bar_count; ++i) {
    svg += "  " + svg_rect(s.bars[i], hex(k_white)) + "\n";
  }
  return svg + "</svg>\n";
}

} // namespace tray
