// An 8-bit paletted image as the tools handle it: palette values are 8-bit (0..255).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Palette8 = std::array<uint8_t, 768>;

// The largest picture the tools read or write, PNG or PCX: 4096 pixels wide and 4096 high
// (16 M pixels). A file claiming more is refused before anything is allocated for it.
inline constexpr int MAX_PICTURE_SIDE = 4096;
// Throws unless 1 <= width, height <= MAX_PICTURE_SIDE; what names the picture in the message.
void check_picture_size(long width, long height, const std::string& what);

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;   // width * height, row-major
  Palette8 palette{};
  IndexedImage() = default;
  IndexedImage(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
