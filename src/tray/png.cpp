#include "tray/png.hpp"

#include <zlib.h>

#include <cstddef>
#include <new>

namespace tray {
namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((value >> static_cast<unsigned>(shift)) & 0xFFU));
  }
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  put_be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc =
      ::crc32(::crc32(0L, Z_NULL, 0), png.data() + typed_at, static_cast<uInt>(png.size() - typed_at));
  put_be32(png, static_cast<std::uint32_t>(crc));
}

// The zlib stream of `raw`. With a buffer of compressBound bytes, the one way compress2 can fail is
// running out of memory for its state, which is reported as every allocation here reports it.
std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out(::compressBound(static_cast<uLong>(raw.size())));
  uLongf length = static_cast<uLongf>(out.size());
  if (::compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  out.resize(length);
  return out;
}

} // namespace

std::vector<std::uint8_t> encode_png(const shell::Image& image) {
  std::vector<std::uint8_t> raw;
  const auto row = static_cast<std::size_t>(image.width * 4);
  raw.reserve((row + 1) * static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    raw.push_back(0); // no filter: the icons' flat areas deflate well without one
    raw.insert(raw.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_be32(header, static_cast<std::uint32_t>(image.width));
  put_be32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", deflate(raw));
  chunk(png, "IEND", {});
  return png;
}

} // namespace tray
