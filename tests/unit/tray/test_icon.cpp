#include "tray/icon.hpp"
#include "tray/png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using status::Light;
using Rgba = std::array<int, 4>;

Rgba pixel(const shell::Image& image, int x, int y) {
  const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

constexpr Rgba k_transparent = {0, 0, 0, 0};
constexpr Rgba k_stone = {0x8A, 0x93, 0x99, 255};
constexpr Rgba k_white = {255, 255, 255, 255};

TEST(TrayIcon, PixelsAtChosenPoints) {
  struct Case {
    Light light;
    int x;
    int y;
    Rgba expected;
    const char* what;
  };
  const Case cases[] = {
      // The badge's centre pixel shows the colour, or the symbol where it covers the centre.
      {Light::Synced, 49, 46, {0x2E, 0x9D, 0x4F, 255}, "badge centre"},
      {Light::Syncing, 49, 46, k_white, "badge centre under the dot"},
      {Light::Waiting, 49, 46, {0xE0, 0xA0, 0x20, 255}, "badge centre"},
      {Light::Paused, 49, 46, {0x8E, 0x8E, 0x8E, 255}, "badge centre between the bars"},
      {Light::Error, 49, 46, k_white, "badge centre under the exclamation mark"},
      {Light::NotRunning, 49, 46, k_white, "badge centre under the bar"},
      // Symbols.
      {Light::Paused, 45, 46, k_white, "left bar"},
      {Light::Paused, 53, 46, k_white, "right bar"},
      // Half of the pixel under the bar's top edge: (142 + 255) / 2 rounds to 199.
      {Light::Paused, 45, 40, {199, 199, 199, 255}, "bar's top edge"},
      {Light::Error, 49, 52, k_white, "exclamation mark's dot"},
      {Light::Error, 49, 50, {0xD6, 0x45, 0x41, 255}, "between stroke and dot"},
      {Light::NotRunning, 44, 46, k_white, "bar's left end"},
      // Coverage 0.75 at the badge's rim over the cleared gap: alpha 191.9 rounds to 192.
      {Light::Synced, 59, 38, {0x2E, 0x9D, 0x4F, 192}, "badge rim"},
      {Light::Error, 59, 38, {0xD6, 0x45, 0x41, 192}, "badge rim"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(tray::draw_icon(c.light), c.x, c.y), c.expected)
        << c.what << " of " << status::light_name(c.light);
  }
}

TEST(TrayIcon, StonesAndGapAreTheSameForEveryLight) {
  for (const Light light :
       {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
    const shell::Image icon = tray::draw_icon(light);
    ASSERT_EQ(icon.width, 64);
    ASSERT_EQ(icon.height, 64);
    ASSERT_EQ(icon.rgba.size(), 64U * 64U * 4U);
    const std::string name(status::light_name(light));
    EXPECT_EQ(pixel(icon, 0, 0), k_transparent) << name;
    EXPECT_EQ(pixel(icon, 27, 50), k_stone) << name << ": bottom stone";
    EXPECT_EQ(pixel(icon, 27, 17), k_stone) << name << ": top stone";
    // On the bottom stone, 13.5 from the badge's centre: cut out.
    EXPECT_EQ(pixel(icon, 36, 46), k_transparent) << name << ": gap";
    // 15.51 from the centre: alpha 255 x 0.508 truncates to 129.
    EXPECT_EQ(pixel(icon, 34, 47), (Rgba{0x8A, 0x93, 0x99, 129})) << name << ": gap's outer edge";
  }
}

// The application's icon at every theme size is the 64-pixel design scaled: the same shapes in the
// same places, drawn sharp at that size.
TEST(TrayIcon, AppIconAtEveryThemeSize) {
  const shell::Image design = tray::draw_icon(tray::k_app_icon_light);
  const auto coverage = [](const shell::Image& image) {
    double sum = 0;
    for (std::size_t at = 3; at < image.rgba.size(); at += 4) {
      sum += image.rgba[at] / 255.0;
    }
    return sum / (image.width * image.height);
  };
  for (const int size : tray::k_app_icon_sizes) {
    const shell::Image icon = tray::draw_icon(tray::k_app_icon_light, size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(size * size * 4));
    // Points of the design, (x, y) in its 64-pixel units, at the pixel that holds them.
    const auto at = [&](double x, double y) {
      return pixel(icon, static_cast<int>(x * size / 64), static_cast<int>(y * size / 64));
    };
    EXPECT_EQ(at(0, 0), k_transparent) << size;
    EXPECT_EQ(at(50, 47), (Rgba{0x2E, 0x9D, 0x4F, 255})) << size << ": badge centre";
    EXPECT_EQ(at(14, 50), k_stone) << size << ": bottom stone";
    EXPECT_EQ(at(27.5, 17.5), k_stone) << size << ": top stone";
    EXPECT_EQ(at(63.5, 63.5), k_transparent) << size << ": right of the badge";
    // The shapes cover the same share of the picture at every size.
    EXPECT_NEAR(coverage(icon), coverage(design), 0.02) << size;
  }
  EXPECT_EQ(tray::draw_icon(tray::k_app_icon_light, 64).rgba, design.rgba);
}

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] << 24U | bytes[at + 1] << 16U | bytes[at + 2] << 8U |
                                    bytes[at + 3]);
}

// What a PNG reader makes of the file: the chunks in order, each checked against its CRC, the image
// data inflated and its rows' filter bytes taken off. Empty when anything is amiss.
struct DecodedPng {
  std::vector<std::string> chunks;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> rgba;
};

DecodedPng decode_png(const std::vector<std::uint8_t>& png) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  DecodedPng decoded;
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
    return {};
  }
  std::vector<std::uint8_t> deflated;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = be32(png, at);
    if (at + 12 + length > png.size()) {
      return {};
    }
    const std::uint8_t* typed = png.data() + at + 4;
    if (::crc32(0, typed, static_cast<uInt>(length + 4)) != be32(png, at + 8 + length)) {
      return {};
    }
    const std::string type(typed, typed + 4);
    decoded.chunks.push_back(type);
    if (type == "IHDR") {
      decoded.header.assign(typed + 4, typed + 4 + length);
    } else if (type == "IDAT") {
      deflated.insert(deflated.end(), typed + 4, typed + 4 + length);
    }
    at += 12 + length;
  }
  if (decoded.header.size() != 13) {
    return {};
  }
  decoded.width = be32(decoded.header, 0);
  decoded.height = be32(decoded.header, 4);
  const std::size_t row = decoded.width * 4U;
  std::vector<std::uint8_t> raw((row + 1) * decoded.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (::uncompress(raw.data(), &raw_size, deflated.data(), static_cast<uLong>(deflated.size())) != Z_OK ||
      raw_size != raw.size()) {
    return {};
  }
  for (std::size_t y = 0; y < decoded.height; ++y) {
    if (raw[y * (row + 1)] != 0) { // the writer uses no filter
      return {};
    }
    const auto start = raw.begin() + static_cast<std::ptrdiff_t>(y * (row + 1) + 1);
    decoded.rgba.insert(decoded.rgba.end(), start, start + static_cast<std::ptrdiff_t>(row));
  }
  return decoded;
}

// Every picture the program writes reads back as the pixels drawn, deflated well below their raw size:
// the installed 256-pixel icon was 262 KB stored and is a few KB deflated.
TEST(TrayPng, DecodesToThePixelsDrawn) {
  struct Case {
    shell::Image image;
    std::size_t at_most;
    const char* what;
  };
  const Case cases[] = {
      {tray::draw_icon(tray::k_app_icon_light, 256), 20'000, "256-pixel app icon"},
      {tray::draw_icon(tray::k_app_icon_light, 16), 1'024, "16-pixel app icon"},
      {tray::draw_icon(Light::Error), 4'096, "error light"},
      // Rows of 65,536 bytes and more: past the largest block zlib stores, and one odd-sized picture.
      {shell::Image{16'385, 1, std::vector<std::uint8_t>(16'385U * 4U, 0x7F)}, 2'048, "one wide row"},
      {shell::Image{3, 5, std::vector<std::uint8_t>(60, 0xA5)}, 200, "3 x 5"},
  };
  for (const Case& c : cases) {
    const auto png = tray::encode_png(c.image);
    const DecodedPng decoded = decode_png(png);
    ASSERT_EQ(decoded.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << c.what;
    EXPECT_EQ(decoded.width, static_cast<std::uint32_t>(c.image.width)) << c.what;
    EXPECT_EQ(decoded.height, static_cast<std::uint32_t>(c.image.height)) << c.what;
    // 8 bits a channel, RGBA, deflate, no filter method, no interlace.
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.header.begin() + 8, decoded.header.end()),
              (std::vector<std::uint8_t>{8, 6, 0, 0, 0}))
        << c.what;
    EXPECT_TRUE(decoded.rgba == c.image.rgba) << c.what;
    EXPECT_LE(png.size(), c.at_most) << c.what;
  }
}

TEST(TrayIcon, WritesPicturesForAPersonToLookAt) {
  const std::filesystem::path folder = VELTO_TRAY_PICTURES;
  std::filesystem::create_directories(folder);
  for (const Light light :
       {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
    const auto png = tray::encode_png(tray::draw_icon(light));
    const auto path = folder / ("icon-" + std::string(status::light_name(light)) + ".png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(std::filesystem::file_size(path), png.size()) << path;
  }
}

} // namespace
