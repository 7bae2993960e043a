#include "tray/icon.hpp"
#include "tray/png.hpp"

#include <gtest/gtest.h>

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
