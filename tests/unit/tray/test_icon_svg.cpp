#include "tray/icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using status::Light;

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<Element>> children;

  double number(const std::string& attribute) const { return std::stod(attributes.at(attribute)); }
};

// Reads the document as an XML parser would the little XML the writer uses (a declaration, elements,
// quoted attributes, no text): nullopt unless every tag is closed in order, no attribute is repeated
// and one root element holds everything.
std::optional<Element> parse_xml(const std::string& text) {
  static const std::regex declaration(R"(^<\?xml version="1\.0" encoding="UTF-8"\?>\s*)");
  static const std::regex tag(R"(^<(/?)([a-z]+)((?:\s+[a-zA-Z]+="[^"<&]*")*)\s*(/?)>\s*)");
  static const std::regex attribute(R"re(([a-zA-Z]+)="([^"]*)")re");
  std::smatch match;
  auto at = text.cbegin();
  if (!std::regex_search(at, text.cend(), match, declaration)) {
    return std::nullopt;
  }
  at = match.suffix().first;
  Element document;
  std::vector<Element*> open = {&document};
  while (at != text.cend()) {
    if (!std::regex_search(at, text.cend(), match, tag) || (open.size() == 1 && !document.children.empty())) {
      return std::nullopt;
    }
    at = match.suffix().first;
    if (match[1] == "/") {
      if (open.size() == 1 || open.back()->name != match[2] || match[3].length() != 0 || match[4] == "/") {
        return std::nullopt;
      }
      open.pop_back();
      continue;
    }
    auto element = std::make_unique<Element>();
    element->name = match[2];
    const std::string attributes = match[3];
    for (std::sregex_iterator it(attributes.begin(), attributes.end(), attribute), end; it != end; ++it) {
      if (!element->attributes.emplace((*it)[1], (*it)[2]).second) {
        return std::nullopt;
      }
    }
    Element* added = open.back()->children.emplace_back(std::move(element)).get();
    if (match[4] != "/") {
      open.push_back(added);
    }
  }
  if (open.size() != 1 || document.children.size() != 1) {
    return std::nullopt;
  }
  return std::move(*document.children.front());
}

// A shape as a renderer paints it: a rectangle (corner and size) or an ellipse (centre and radii),
// its colour as 0xAARRGGBB, and whether the gap's mask applies.
struct Shape {
  bool rect = false;
  std::array<double, 4> geometry{};
  std::uint32_t colour = 0;
  bool masked = false;

  bool covers(double x, double y) const {
    const auto [a, b, c, d] = geometry;
    return rect ? x >= a && x <= a + c && y >= b && y <= b + d : std::hypot((x - a) / c, (y - b) / d) <= 1;
  }
};

Shape shape_of(const Element& element, const std::string& inherited_fill, bool masked) {
  const auto& at = element.attributes;
  const std::string fill = at.contains("fill") ? at.at("fill") : inherited_fill;
  Shape shape{element.name == "rect",
              {},
              0xFF000000U | static_cast<std::uint32_t>(std::stoul(fill.substr(1), nullptr, 16)),
              masked};
  if (element.name == "rect") {
    shape.geometry = {element.number("x"), element.number("y"), element.number("width"),
                      element.number("height")};
  } else if (element.name == "circle") {
    shape.geometry = {element.number("cx"), element.number("cy"), element.number("r"), element.number("r")};
  } else {
    shape.geometry = {element.number("cx"), element.number("cy"), element.number("rx"), element.number("ry")};
  }
  return shape;
}

// The shapes in painting order, and those of the mask (white shows, black hides), as the writer
// uses them: one mask, and groups whose shapes take the group's fill.
struct Drawing {
  std::vector<Shape> painted;
  std::vector<Shape> mask;

  explicit Drawing(const Element& svg) {
    for (const auto& child : svg.children) {
      if (child->name == "mask") {
        for (const auto& shape : child->children) {
          mask.push_back(shape_of(*shape, "", false));
        }
      } else if (child->name == "g") {
        for (const auto& shape : child->children) {
          painted.push_back(
              shape_of(*shape, child->attributes.at("fill"), child->attributes.contains("mask")));
        }
      } else {
        painted.push_back(shape_of(*child, "", false));
      }
    }
  }

  // The colour painted at the point as 0xAARRGGBB, 0 where nothing is.
  std::uint32_t colour_at(double x, double y) const {
    bool shown = true;
    for (const Shape& shape : mask) {
      if (shape.covers(x, y)) {
        shown = shape.colour == 0xFFFFFFFFU;
      }
    }
    std::uint32_t colour = 0;
    for (const Shape& shape : painted) {
      if (shape.covers(x, y) && (shown || !shape.masked)) {
        colour = shape.colour;
      }
    }
    return colour;
  }
};

std::uint32_t argb_at(const shell::Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
  return static_cast<std::uint32_t>(p[3] << 24U | p[0] << 16U | p[1] << 8U | p[2]);
}

// The scalable icon is the same drawing as the pictures: at every pixel of the 256-pixel drawing away
// from any edge (its neighbours all alike), the SVG's shapes give the pixel's colour, or none where
// the pixel is transparent. At 4 pixels to the design's unit, a shape off by half a unit shows.
TEST(TraySvg, IsWellFormedAndDrawsTheSameShapes) {
  constexpr int size = 256;
  constexpr double scale = size / 64.0;
  for (const Light light :
       {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
    const std::string name(status::light_name(light));
    const std::string text = tray::draw_icon_svg(light);
    const std::optional<Element> svg = parse_xml(text);
    ASSERT_TRUE(svg.has_value()) << name << ":\n" << text;
    ASSERT_EQ(svg->name, "svg") << name;
    EXPECT_EQ(svg->attributes.at("xmlns"), "http://www.w3.org/2000/svg") << name;
    EXPECT_EQ(svg->attributes.at("viewBox"), "0 0 64 64") << name;

    const shell::Image drawn = tray::draw_icon(light, size);
    const Drawing drawing(*svg);
    int compared = 0;
    for (int y = 1; y < size - 1; ++y) {
      for (int x = 1; x < size - 1; ++x) {
        const std::uint32_t expected = argb_at(drawn, x, y);
        const bool interior = (expected >> 24U == 0 || expected >> 24U == 0xFF) &&
                              argb_at(drawn, x - 1, y) == expected && argb_at(drawn, x + 1, y) == expected &&
                              argb_at(drawn, x, y - 1) == expected && argb_at(drawn, x, y + 1) == expected;
        if (interior) {
          EXPECT_EQ(drawing.colour_at((x + 0.5) / scale, (y + 0.5) / scale), expected)
              << name << " at pixel " << x << ", " << y;
          ++compared;
        }
      }
    }
    // Most of the picture is away from an edge; a drawing that lost its shapes would compare little.
    EXPECT_GT(compared, size * size * 3 / 4) << name;
  }
}

// A broken document is refused, so the test above cannot pass on one.
TEST(TraySvg, ReaderRefusesBrokenDocuments) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (const std::string& broken :
       {std::string("<svg><g></svg>"), std::string("<svg><g></g>"), std::string("<svg a=\"1\" a=\"2\"/>"),
        std::string("<svg/><svg/>"), std::string("<svg a=1/>"), std::string("<svg></g></svg>")}) {
    EXPECT_FALSE(parse_xml(head + broken).has_value()) << broken;
  }
  EXPECT_FALSE(parse_xml("<svg/>").has_value()) << "no declaration";
  EXPECT_TRUE(parse_xml(head + "<svg a=\"1\"><g/></svg>\n").has_value());
}

} // namespace
