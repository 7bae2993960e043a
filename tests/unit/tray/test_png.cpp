#include "tray/icon.hpp"
#include "tray/png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using status::Light;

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

} // namespace
